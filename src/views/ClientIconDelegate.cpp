/*
 * Turns a client's sample, its stall state and the time since it last answered into an icon, a
 * state word and a hint. ImageIndex and StateText apply the same three tests, but only ImageIndex
 * looks at the tick, so the text stays steady while the icon blinks. paint draws the icon over the
 * ordinary cell and records which one it used, for PaintedImage to report.
 */
#include "ClientIconDelegate.h"

#include "Artwork.h"
#include "ClientTable.h"
#include "ClientTableModel.h"
#include "Statistics.h"

#include <QDateTime>
#include <QPainter>

ClientIconDelegate::ClientIconDelegate(const ClientTable& table, std::function<bool(int)> stalled,
                                       std::function<int()> tickCount, QObject* parent)
    : QStyledItemDelegate(parent), m_table(table), m_stalled(std::move(stalled)),
      m_tickCount(std::move(tickCount))
{
}

int ClientIconDelegate::ImageIndex(int tableRow) const
{
    const auto& sample = m_table.Sample(tableRow);
    if (!sample)
        return 0;
    if (sample->SampleState == 2 && !m_stalled(tableRow) && !Unanswered(tableRow))
        return 1;
    // Bit 1 of the tick count: ticks 0 and 1 give 0 (empty), 2 and 3 give 2 (red), so each phase
    // lasts two ticks.
    return m_tickCount() & 2;
}

TDateTime ClientIconDelegate::Unanswered(int tableRow) const
{
    // Without a callback, 0 stands for a client that answers.
    return NotAnsweringSince ? NotAnsweringSince(tableRow) : 0;
}

// Gathers the lines that apply and joins them, so a client with nothing to tell yields an empty
// string.
QString ClientIconDelegate::Hint(int tableRow) const
{
    QStringList lines;
    const TDateTime since = Unanswered(tableRow);
    if (since != 0)
        lines << QStringLiteral("Not answering since %1")
                     .arg(ToDateTime(since).toString(QStringLiteral("HH:mm:ss")));
    const auto& sample = m_table.Sample(tableRow);
    if (sample && sample->SampleState != 2 && !sample->ReadFailure.isEmpty())
        lines << sample->ReadFailure;
    // A stalled client's rate is that of before its stall: no time is told for it.
    if (sample && sample->SampleState == 2 && !m_stalled(tableRow) && since == 0) {
        // A finish of 0 means that no time can be told, and the line is left out.
        if (const TDateTime finish = Statistics::ExpectedFinish(*sample))
            lines << QStringLiteral("Work unit done about %1 at the rate observed")
                         .arg(ToDateTime(finish).toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    }
    // A task slot's row names its task, the task's project and when its report is due.
    if (sample && !sample->Task.isEmpty()) {
        lines << QStringLiteral("Task: ") + sample->Task;
        if (!sample->TaskApplication.isEmpty())
            lines << QStringLiteral("Application: ") + sample->TaskApplication;
        if (!sample->TaskProject.isEmpty())
            lines << QStringLiteral("Project: ") + sample->TaskProject;
        if (sample->TaskDeadline > 0)
            lines << QStringLiteral("Deadline: ") +
                         QDateTime::fromSecsSinceEpoch(qint64(sample->TaskDeadline))
                             .toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    }
    return lines.join(u'\n');
}

QString ClientIconDelegate::StateText(int tableRow) const
{
    const auto& sample = m_table.Sample(tableRow);
    if (!sample)
        return QString();
    // Tested before the stall, so a client that is both stalled and silent reads "Not answering".
    if (sample->SampleState == 2 && Unanswered(tableRow))
        return QStringLiteral("Not answering");
    return sample->SampleState == 2 && !m_stalled(tableRow) ? QStringLiteral("Working")
                                                            : QStringLiteral("Needs attention");
}

void ClientIconDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const
{
    // The base class goes first: it paints the cell's background and selection, which would
    // otherwise cover the icon.
    QStyledItemDelegate::paint(painter, option, index);
    // Samples are looked up by table row, while m_painted is indexed by model row, one less.
    const int image = ImageIndex(ClientTableModel::TableRow(index));
    const auto row = static_cast<size_t>(index.row());
    if (row >= m_painted.size())
        m_painted.resize(row + 1, -1);
    // Noted before the early return below, so that the empty phase of a blink is recorded as 0;
    // rows skipped by the resize stay at -1.
    m_painted[row] = static_cast<signed char>(image);
    if (image == 0)
        return;
    // Drawn once per screen scale, at the scale of the screen the grid is on.
    const qreal ratio = painter->device()->devicePixelRatioF();
    // m_imagesRatio starts at 0, which no device has, so the first icon painted fills the cache. A
    // grid moved to a screen of another scale redraws all three images.
    if (ratio != m_imagesRatio) {
        for (int i = 0; i < 3; ++i)
            m_images[i] = Artwork::SetiImage(i, ratio);
        m_imagesRatio = ratio;
    }
    painter->drawPixmap(option.rect.left() + 4, option.rect.top() + 2, m_images[image]);
}

int ClientIconDelegate::PaintedImage(int modelRow) const
{
    const auto row = static_cast<size_t>(modelRow);
    return modelRow >= 0 && row < m_painted.size() ? m_painted[row] : -1;
}
