// The files a BOINC computer is shown as holding, for the search and for slot locations of
// earlier versions: the computer holds its client's file, each busy slot its task's state.
#include "BoincComputer.h"

using namespace Qt::StringLiterals;

namespace {
// What a busy slot's folder holds: the running task's state.
const QLatin1String SlotFile("boinc_task_state.xml");

// The task as the slot's own state file would hold it.
QByteArray TaskStateText(const BoincTask& task)
{
    return "<active_task>\n<project_master_url>" + task.projectUrl.toHtmlEscaped().toUtf8() +
           "</project_master_url>\n<app_name>" + task.application.toHtmlEscaped().toUtf8() +
           "</app_name>\n<result_name>" + task.name.toHtmlEscaped().toUtf8() +
           "</result_name>\n<report_deadline>" + QByteArray::number(task.reportDeadline, 'f', 0) +
           "</report_deadline>\n<fraction_done>" + QByteArray::number(task.fractionDone, 'f', 6) +
           "</fraction_done>\n<checkpoint_cpu_time>" +
           QByteArray::number(task.currentCpuTime, 'f', 6) +
           "</checkpoint_cpu_time>\n</active_task>\n";
}
} // namespace

FileReadResult BoincComputers::ReadFile(const QString& path)
{
    FileReadResult result;
    result.status = FileReadResult::Missing;
    const std::optional<BoincSlot> slot = BoincSlot::Of(path);
    if (!slot || !path.endsWith(u'/' + SlotFile))
        return result;
    const std::optional<std::vector<BoincTask>> tasks = Tasks(*slot, &result.failure);
    if (!tasks) {
        result.status = FileReadResult::ReadError;
        return result;
    }
    for (const BoincTask& task : *tasks) {
        if (task.slot == slot->slot) {
            result.status = FileReadResult::Ok;
            result.data = TaskStateText(task);
            return result;
        }
    }
    return result;
}

namespace {
// A listing of entries known beforehand.
class EntryListing : public DirectoryListing
{
public:
    explicit EntryListing(std::vector<DirectoryEntry> entries) : m_entries(std::move(entries)) {}
    bool Next(DirectoryEntry* entry) override
    {
        if (m_next >= m_entries.size())
            return false;
        *entry = m_entries[m_next++];
        return true;
    }

private:
    std::vector<DirectoryEntry> m_entries;
    size_t m_next = 0;
};
} // namespace

std::unique_ptr<DirectoryListing>
BoincComputers::OpenDirectory(const QString& path, bool* refused, QString* failureText,
                              const std::function<bool()>& cancelled)
{
    QString rest;
    const std::optional<BoincSlot> computer = BoincSlot::ComputerOf(path, &rest);
    if (refused)
        *refused = false;
    if (!computer || !rest.isEmpty())
        return nullptr;
    QString failure;
    std::optional<std::vector<BoincTask>> tasks = Tasks(*computer, &failure);
    // A walk that met a client asking for its password goes on once the user has answered.
    while (!tasks && !failure.isEmpty() && cancelled &&
           AwaitPassword(ComputerOf(*computer), cancelled))
        tasks = Tasks(*computer, &failure);
    if (!tasks) {
        if (refused)
            *refused = !failure.isEmpty();
        if (failureText)
            *failureText = failure;
        return nullptr;
    }
    // The computer is the client: it holds the file a search looks for, busy or not.
    return std::make_unique<EntryListing>(std::vector<DirectoryEntry>{{SlotFile, false}});
}
