#include "BoincComputers.h"

#include "BoincConnection.h"
#include "BoincReply.h"
#include "PathExpansion.h"

#include <QHostAddress>
#include <QSysInfo>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {
const QLatin1String Scheme("boinc://");

// The task as the slot's own state file would hold it.
QByteArray TaskStateText(const BoincTask& task)
{
    return "<active_task>\n<project_master_url>" + task.projectUrl.toHtmlEscaped().toUtf8() +
           "</project_master_url>\n<result_name>" + task.name.toHtmlEscaped().toUtf8() +
           "</result_name>\n<report_deadline>" + QByteArray::number(task.reportDeadline, 'f', 0) +
           "</report_deadline>\n<fraction_done>" + QByteArray::number(task.fractionDone, 'f', 6) +
           "</fraction_done>\n<checkpoint_cpu_time>" +
           QByteArray::number(task.currentCpuTime, 'f', 6) +
           "</checkpoint_cpu_time>\n</active_task>\n";
}
} // namespace

std::optional<BoincSlot> BoincSlot::Of(const QString& location)
{
    if (!IsBoincPath(location))
        return std::nullopt;
    const QString rest = location.mid(Scheme.size());
    const qsizetype slash = rest.indexOf(u'/');
    if (slash <= 0)
        return std::nullopt;
    const QUrl authority(u"//"_s + rest.left(slash));
    const QStringList parts = rest.mid(slash + 1).split(u'/');
    if (!authority.isValid() || authority.host().isEmpty() || parts.size() < 2 ||
        parts[0] != u"slot"_s)
        return std::nullopt;
    bool number = false;
    const int slot = parts[1].toInt(&number);
    if (!number || slot < 0 || parts[1] != QString::number(slot))
        return std::nullopt;
    BoincSlot found;
    found.host = authority.host();
    found.port = quint16(authority.port(DefaultPort));
    found.slot = slot;
    return found;
}

QString BoincSlot::Location() const
{
    const QString name = host.contains(u':') ? u'[' + host + u']' : host;
    return Scheme + name + u':' + QString::number(port) + u"/slot/"_s + QString::number(slot) +
           u'/';
}

struct BoincComputers::Computer
{
    explicit Computer(const BoincSlot& slot) : connection(slot.host, slot.port) {}
    std::mutex mutex; // one request at a time on the connection
    BoincConnection connection;
    std::optional<std::vector<BoincTask>> tasks; // none when the last request failed
    std::chrono::steady_clock::time_point fetched;
    bool asked = false;
};

BoincComputers::PasswordSource BoincComputers::ThisComputersPassword(QStringList dataDirs)
{
    return [dataDirs = std::move(dataDirs)](const QString& host, quint16) {
        const QHostAddress address(host);
        const bool here = address.isLoopback() ||
                          host.compare(u"localhost"_s, Qt::CaseInsensitive) == 0 ||
                          host.compare(QSysInfo::machineHostName(), Qt::CaseInsensitive) == 0;
        if (!here)
            return QByteArray();
        for (const QString& dir : dataDirs) {
            const FileReadResult file = ReadWholeFile(dir + u"/gui_rpc_auth.cfg"_s, 4096);
            if (file.status == FileReadResult::Ok)
                return file.data.split('\n').value(0).trimmed();
        }
        return QByteArray();
    };
}

BoincComputers::BoincComputers(PasswordSource password) : m_password(std::move(password)) {}

BoincComputers::~BoincComputers() = default;

std::shared_ptr<BoincComputers::Computer> BoincComputers::ComputerOf(const BoincSlot& slot)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::shared_ptr<Computer>& computer = m_computers[slot.Computer().toCaseFolded()];
    if (!computer)
        computer = std::make_shared<Computer>(slot);
    return computer;
}

// A client answers readings from this computer without a password: one is given only when the
// client asks for it, so that another client here with a password of its own is not refused.
std::optional<QByteArray> BoincComputers::Results(Computer& computer, const BoincSlot& slot)
{
    const QByteArray request = "<get_results>\n<active_only>1</active_only>\n</get_results>";
    BoincConnection::Failure failure = BoincConnection::Failure::None;
    std::optional<QByteArray> reply =
        computer.connection.Request(request, QByteArray(), Timeout, &failure);
    if (reply || failure != BoincConnection::Failure::WrongPassword || !m_password)
        return reply;
    const QByteArray password = m_password(slot.host, slot.port);
    if (password.isEmpty())
        return std::nullopt;
    return computer.connection.Request(request, password, Timeout, &failure);
}

FileReadResult BoincComputers::ReadFile(const QString& path)
{
    FileReadResult result;
    result.status = FileReadResult::Missing;
    const std::optional<BoincSlot> slot = BoincSlot::Of(path);
    if (!slot || !path.endsWith(u"/boinc_task_state.xml"_s))
        return result;
    const std::shared_ptr<Computer> computer = ComputerOf(*slot);
    std::lock_guard<std::mutex> lock(computer->mutex);
    const auto now = std::chrono::steady_clock::now();
    // A failed request is fresh too: the other slots of a computer that did not answer are not
    // made to wait for it again one after another.
    if (!computer->asked || now - computer->fetched > Fresh) {
        const std::optional<QByteArray> reply = Results(*computer, *slot);
        computer->tasks = reply ? BoincReply::Results(*reply) : std::nullopt;
        computer->fetched = std::chrono::steady_clock::now();
        computer->asked = true;
    }
    if (!computer->tasks) {
        result.status = FileReadResult::ReadError;
        return result;
    }
    for (const BoincTask& task : *computer->tasks) {
        if (task.slot == slot->slot) {
            result.status = FileReadResult::Ok;
            result.data = TaskStateText(task);
            return result;
        }
    }
    return result;
}
