#pragma once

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

    // SetiImageList index for a client row: 1 green, 0 empty, 2 red.
    int ImageIndex(int tableRow) const;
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

    const ClientTable& m_table;
    std::function<bool(int)> m_stalled;
    std::function<int()> m_tickCount;
    mutable std::vector<signed char> m_painted;
    mutable QPixmap m_images[3];
    mutable qreal m_imagesRatio = 0;
};
