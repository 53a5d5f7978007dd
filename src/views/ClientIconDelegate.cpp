/*
 * Turns a table row's sample into the icon, words and hint that tell how it stands. ConditionOfRow
 * and ImageIndex combine the sample with two outside answers, whether the row is stalled and since
 * when it has not answered, and the texts are built from the same inputs. Rows of kind Client are
 * judged here directly, while BOINC rows go through ConditionOf. paint draws the picture
 * ImageIndex picks and remembers it by model row for PaintedImage.
 */
#include "ClientIconDelegate.h"

#include "Artwork.h"
#include "ClientTable.h"
#include "ClientTableModel.h"
#include "Statistics.h"

#include <QDateTime>
#include <QPainter>

// The table is held by reference and must outlive the delegate. Both functions are called without
// a check, so neither may be empty; only NotAnsweringSince may be left unset.
ClientIconDelegate::ClientIconDelegate(const ClientTable& table, std::function<bool(int)> stalled,
                                       std::function<int()> tickCount, QObject* parent)
    : QStyledItemDelegate(parent), m_table(table), m_stalled(std::move(stalled)),
      m_tickCount(std::move(tickCount))
{
}

ClientCondition ClientIconDelegate::ConditionOfRow(int tableRow) const
{
    const auto& sample = m_table.Sample(tableRow);
    // A row without a sample counts as not read, so the stall check is not asked about it.
    if (!sample)
        return ClientCondition::NotRead;
    return ConditionOf(*sample, m_stalled(tableRow), Unanswered(tableRow) != 0);
}

int ClientIconDelegate::ImageIndex(int tableRow) const
{
    using namespace Artwork;
    const auto& sample = m_table.Sample(tableRow);
    if (!sample)
        return ImageEmpty;
    // Bit 1 of the tick count sets the phase: counts 0 and 1 give the empty picture, 2 and 3 the
    // red dish, 4 and 5 the empty one again.
    const int blink = m_tickCount() & 2 ? ImageAttention : ImageEmpty;
    if (sample->Kind == ClientKind::Client) {
        // Green needs all three: a sample in state 2, no stall and an answer. An idle slot counts
        // only in another state, so a client that read well and then stalled blinks even if
        // SlotIdle is set.
        if (sample->SampleState == 2 && !m_stalled(tableRow) && !Unanswered(tableRow))
            return ImageWorking;
        return sample->SampleState != 2 && sample->SlotIdle ? ImageIdle : blink;
    }
    switch (ConditionOfRow(tableRow)) {
    case ClientCondition::Working:
        return ImageWorking;
    case ClientCondition::Idle:
    case ClientCondition::OutOfWork:
        return ImageIdle;
    case ClientCondition::Suspended:
        return ImageSuspended;
    case ClientCondition::DeadlineAtRisk:
        return ImageDeadline;
    case ClientCondition::TaskError:
        return ImageError;
    case ClientCondition::PasswordRefused:
        return ImagePassword;
    // Conditions without a picture of their own, a stall or a row not read among them, blink like
    // a client needing attention.
    default:
        return blink;
    }
}

TDateTime ClientIconDelegate::Unanswered(int tableRow) const
{
    return NotAnsweringSince ? NotAnsweringSince(tableRow) : 0;
}

// Computers and tasks have hints of their own; the rest is for clients and for rows without a
// sample. Each line is added only when it has something to say, so a row with nothing to report
// gives an empty string.
QString ClientIconDelegate::Hint(int tableRow) const
{
    const auto& row = m_table.Sample(tableRow);
    if (row && row->Kind == ClientKind::BoincComputer)
        return ComputerHint(tableRow);
    if (row && row->Kind == ClientKind::BoincTask)
        return TaskHint(tableRow);
    QStringList lines;
    const TDateTime since = Unanswered(tableRow);
    if (since != 0)
        lines << QStringLiteral("Not answering since %1")
                     .arg(ToDateTime(since).toString(QStringLiteral("HH:mm:ss")));
    const auto& sample = m_table.Sample(tableRow);
    if (sample && sample->SampleState != 2 && sample->SlotIdle)
        lines << QStringLiteral("Idle: no task in this slot");
    if (sample && sample->SampleState != 2 && !sample->ReadFailure.isEmpty())
        lines << sample->ReadFailure;
    // A stalled client's rate is that of before its stall: no time is told for it.
    if (sample && sample->SampleState == 2 && !m_stalled(tableRow) && since == 0) {
        // A finish time of zero means that none can be told, and the line is left out.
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
    if (sample->Kind != ClientKind::Client)
        return ConditionWords(ConditionOfRow(tableRow));
    // The tests run in this order on purpose: idle comes before silence, and silence before a
    // stall. A client with a good last sample that is both silent and stalled therefore reads "Not
    // answering".
    if (sample->SampleState != 2 && sample->SlotIdle)
        return QStringLiteral("Idle");
    if (sample->SampleState == 2 && Unanswered(tableRow))
        return QStringLiteral("Not answering");
    return sample->SampleState == 2 && !m_stalled(tableRow) ? QStringLiteral("Working")
                                                            : QStringLiteral("Needs attention");
}

QString ClientIconDelegate::ComputerHint(int tableRow) const
{
    // Hint has already found a sample in this row; calling this for a row without one would
    // dereference null.
    const ClientSample& computer = *m_table.Sample(tableRow);
    QStringList lines{ConditionWords(ConditionOfRow(tableRow))};
    const TDateTime since = Unanswered(tableRow);
    // The time is joined to the condition on the first line instead of taking a line of its own.
    if (since != 0)
        lines[0] +=
            QStringLiteral(" since %1").arg(ToDateTime(since).toString(QStringLiteral("HH:mm:ss")));
    if (computer.SampleState != 2 && !computer.ReadFailure.isEmpty())
        lines << computer.ReadFailure;
    if (computer.Standing.suspendReasons != 0)
        lines << QStringLiteral("Computing suspended: ") +
                     BoincSuspendReasonWords(computer.Standing.suspendReasons);
    // Before the first reading the counts would be mere defaults, so they are left out.
    if (computer.ReadAt != 0)
        lines << QStringLiteral("%1 of %2 tasks running")
                     .arg(computer.Standing.running)
                     .arg(computer.Standing.tasks);
    lines << QStringLiteral("Finished: %1, errors: %2")
                 .arg(computer.WorkUnitsSeen)
                 .arg(computer.Standing.failedTasks);
    return lines.join(u'\n');
}

QString ClientIconDelegate::TaskHint(int tableRow) const
{
    // As in ComputerHint, the row must have a sample.
    const ClientSample& sample = *m_table.Sample(tableRow);
    const BoincTaskView& task = sample.TaskView;
    // Takes seconds since 1970, drops the fraction and shows local time.
    const auto when = [](double unix) {
        return QDateTime::fromSecsSinceEpoch(qint64(unix))
            .toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    };
    QStringList lines{task.stateWords};
    if (ConditionOfRow(tableRow) == ClientCondition::Stalled)
        lines << QStringLiteral("Stalled: neither progress nor CPU time has moved");
    lines << QStringLiteral("Task: ") + task.name;
    if (!task.application.isEmpty())
        lines << QStringLiteral("Application: ") + task.application;
    lines << QStringLiteral("Project: ") + task.project;
    // Slots count from 0, so 0 is a real slot and only a negative number means none.
    if (task.slot >= 0)
        lines << QStringLiteral("Slot: %1").arg(task.slot);
    lines << QStringLiteral("CPU time: %1, run time: %2")
                 .arg(Statistics::FormatHours(task.cpuSeconds),
                      Statistics::FormatHours(task.elapsedSeconds));
    if (task.deadline > 0)
        lines << QStringLiteral("Deadline: ") + when(task.deadline);
    if (task.deadlineAtRisk)
        lines << QStringLiteral("At risk: it will not be done by its deadline at the rate seen");
    return lines.join(u'\n');
}

void ClientIconDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    const int image = ImageIndex(ClientTableModel::TableRow(index));
    const auto row = static_cast<size_t>(index.row());
    // The list grows as rows are painted, with -1 in the gaps: if row 5 is painted first, it gets
    // six entries and rows 0 to 4 read as never painted.
    if (row >= m_painted.size())
        m_painted.resize(row + 1, -1);
    // Stored before the return below, so the empty phase of a blink is recorded as 0 and not as
    // unpainted.
    m_painted[row] = static_cast<signed char>(image);
    if (image == 0)
        return;
    // Drawn once per screen scale, at the scale of the screen the grid is on.
    const qreal ratio = painter->device()->devicePixelRatioF();
    // The stored ratio starts at 0, so the first icon drawn fills the whole set. After that it is
    // redrawn only when the grid is painted at another scale.
    if (ratio != m_imagesRatio) {
        for (int i = 0; i < Artwork::ImageCount; ++i)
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
