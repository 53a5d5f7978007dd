#pragma once

#include "Artwork.h"
#include "ClientAlerts.h"
#include "DateTime.h"

#include <QPixmap>
#include <QStyledItemDelegate>

#include <functional>
#include <vector>

class ClientTable;

// Draws the state icon of column 0: a green dish for a client whose last sample read both values,
// that is not stalled and that answers; otherwise a red dish that blinks with the half-second
// tick.
class ClientIconDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    // stalled(row) tells whether a client row counts as stalled now; tickCount gives TickCount.
    ClientIconDelegate(const ClientTable& table, std::function<bool(int row)> stalled,
                       std::function<int()> tickCount, QObject* parent = nullptr);

    // SetiImageList index for a client row: green, or red blinking with the tick (empty every
    // other time); a BOINC computer's or task's picture says how it stands.
    int ImageIndex(int tableRow) const;
    // A BOINC row's condition as its icon shows it.
    ClientCondition ConditionOfRow(int tableRow) const;
    // The icon's meaning without the blinking: "Working", "Not answering" (a good last reading,
    // but the next has not come), "Needs attention", or empty.
    QString StateText(int tableRow) const;
    // The icon's hint: since when the client has not answered, or empty.
    QString Hint(int tableRow) const;

    // Since when a client row has not answered (0: it answers); none: every client answers.
    std::function<TDateTime(int row)> NotAnsweringSince;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

    // The image last painted in a model row's icon cell, or -1 when that row was never painted.
    int PaintedImage(int modelRow) const;

private:
    TDateTime Unanswered(int tableRow) const;
    QString ComputerHint(int tableRow) const;
    QString TaskHint(int tableRow) const;

    const ClientTable& m_table;
    std::function<bool(int)> m_stalled;
    std::function<int()> m_tickCount;
    mutable std::vector<signed char> m_painted;
    mutable QPixmap m_images[Artwork::ImageCount];
    mutable qreal m_imagesRatio = 0;
};
