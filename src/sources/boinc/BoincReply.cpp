#include "BoincReply.h"

#include "BoincResultsScan.h"

#include <QBuffer>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace {
constexpr int MaxDepth = 16;
// No client has this many slots; a larger number is a damaged reply.
constexpr double MaxSlot = 1e6;
// No figure a client writes is longer.
constexpr qsizetype MaxFigure = 64;

// Reads the reply's root <boinc_gui_rpc_reply> and hands each child element to read; false when
// the reply is not one well-formed document of that shape.
template <typename Read> bool ReadReply(const QByteArray& reply, Read read)
{
    if (reply.size() > BoincReply::MaxBytes)
        return false;
    // Through a device, the reader decodes a few kilobytes at a time; given the bytes, it would
    // hold the whole reply again, decoded, at twice its size.
    QBuffer device;
    device.setData(reply);
    device.open(QIODevice::ReadOnly);
    QXmlStreamReader xml(&device);
    if (!xml.readNextStartElement() || xml.name() != u"boinc_gui_rpc_reply")
        return false;
    while (xml.readNextStartElement()) {
        if (!read(xml))
            return false;
    }
    while (!xml.atEnd())
        xml.readNext();
    return !xml.hasError();
}

// The element's text, failing on a child element.
std::optional<QString> Text(QXmlStreamReader& xml)
{
    QString text = xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
    if (xml.hasError())
        return std::nullopt;
    return text;
}

// Skips an element whatever it holds, within a bound on nesting; depth counts the elements
// already open inside it, itself included.
bool Skip(QXmlStreamReader& xml, int depth = 1)
{
    while (depth > 0 && !xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement && ++depth > MaxDepth)
            return false;
        if (token == QXmlStreamReader::EndElement)
            --depth;
    }
    return !xml.hasError();
}

// A number as a working client writes it; nullopt for anything else, the field then keeping
// its default.
std::optional<double> Number(const QString& text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

// What to do with the text of a named child element.
struct Field
{
    QStringView name;
    std::function<void(const QString& text)> take;
};

// Reads an element's children: a named one's text goes to its field, anything else is skipped.
// False only when the XML itself is broken.
bool ReadFields(QXmlStreamReader& xml, const std::vector<Field>& fields)
{
    while (xml.readNextStartElement()) {
        const Field* field = nullptr;
        for (const Field& candidate : fields)
            if (xml.name() == candidate.name)
                field = &candidate;
        if (field) {
            const std::optional<QString> text = Text(xml);
            if (!text)
                return false;
            field->take(*text);
        } else if (!Skip(xml)) {
            return false;
        }
    }
    return !xml.hasError();
}

Field TextField(QStringView name, QString& into)
{
    return {name, [&into](const QString& text) { into = text.trimmed(); }};
}

Field NumberField(QStringView name, double& into, double low = -std::numeric_limits<double>::max(),
                  double high = std::numeric_limits<double>::max())
{
    return {name, [&into, low, high](const QString& text) {
                if (const std::optional<double> value = Number(text);
                    value && *value >= low && *value <= high)
                    into = *value;
            }};
}

Field IntField(QStringView name, int& into)
{
    return {name, [&into](const QString& text) {
                bool ok = false;
                const int value = text.trimmed().toInt(&ok);
                if (ok)
                    into = value;
            }};
}

// A flag is there as an empty element (<ready_to_report/>), or holds 1 or 0.
Field FlagField(QStringView name, bool& into)
{
    return {name, [&into](const QString& text) { into = text.trimmed() != u"0"; }};
}

// A simple element's text, read without copying it: a reply of a busy computer holds thousands
// of figures a second. take gets the text, empty for an empty element. An element that holds
// more than text is skipped, its figure left unknown; false only when the XML itself is broken.
template <typename Take> bool ReadSimple(QXmlStreamReader& xml, Take take)
{
    const QXmlStreamReader::TokenType token = xml.readNext();
    if (token == QXmlStreamReader::EndElement) {
        take(QStringView());
        return true;
    }
    if (token == QXmlStreamReader::Characters) {
        // The view lasts only until the next read: a figure is short, and is copied aside.
        const QStringView text = xml.text();
        if (text.size() <= MaxFigure) {
            QChar copy[MaxFigure];
            std::copy(text.begin(), text.end(), copy);
            const QStringView held(copy, text.size());
            if (xml.readNext() == QXmlStreamReader::EndElement) {
                take(held);
                return true;
            }
        } else {
            xml.readNext(); // longer than any figure: unknown
        }
    }
    if (xml.hasError())
        return false;
    if (xml.tokenType() == QXmlStreamReader::EndElement)
        return true;
    // Something else inside, perhaps an element of its own: passed over, the figure unknown.
    return Skip(xml, xml.tokenType() == QXmlStreamReader::StartElement ? 2 : 1);
}

void TakeNumber(QStringView text, double& into, double low, double high)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (ok && std::isfinite(value) && value >= low && value <= high)
        into = value;
}

void TakeInt(QStringView text, int& into)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (ok)
        into = value;
}

constexpr double Any = std::numeric_limits<double>::max();

bool ReadActiveTask(QXmlStreamReader& xml, BoincTask& task)
{
    double slot = -1;
    task.activeTaskState = BoincTask::ProcessUninitialized;
    while (xml.readNextStartElement()) {
        const QStringView name = xml.name();
        bool read = true;
        if (name == u"slot")
            read = ReadSimple(xml, [&](QStringView t) { TakeNumber(t, slot, 0, MaxSlot); });
        else if (name == u"active_task_state")
            read = ReadSimple(xml, [&](QStringView t) { TakeInt(t, task.activeTaskState); });
        else if (name == u"scheduler_state")
            read = ReadSimple(xml, [&](QStringView t) { TakeInt(t, task.schedulerState); });
        else if (name == u"fraction_done")
            read = ReadSimple(xml, [&](QStringView t) { TakeNumber(t, task.fractionDone, 0, 1); });
        else if (name == u"current_cpu_time")
            read =
                ReadSimple(xml, [&](QStringView t) { TakeNumber(t, task.currentCpuTime, 0, Any); });
        else if (name == u"elapsed_time")
            read = ReadSimple(xml, [&](QStringView t) { TakeNumber(t, task.elapsedTime, 0, Any); });
        else
            read = Skip(xml);
        if (!read)
            return false;
    }
    task.slot = static_cast<int>(slot);
    return !xml.hasError();
}

bool ReadResult(QXmlStreamReader& xml, BoincTask& task)
{
    const auto text = [&](QString& into) {
        const std::optional<QString> found = Text(xml);
        if (found)
            into = found->trimmed();
        return found.has_value();
    };
    const auto number = [&](double& into) {
        return ReadSimple(xml, [&](QStringView t) { TakeNumber(t, into, 0, Any); });
    };
    // A flag is there as an empty element (<ready_to_report/>), or holds 1 or 0.
    const auto flag = [&](bool& into) {
        return ReadSimple(xml, [&](QStringView t) { into = t.trimmed() != u"0"; });
    };
    while (xml.readNextStartElement()) {
        const QStringView name = xml.name();
        bool read = true;
        if (name == u"name")
            read = text(task.name);
        else if (name == u"wu_name")
            read = text(task.workUnit);
        else if (name == u"project_url")
            read = text(task.projectUrl);
        else if (name == u"state")
            read = ReadSimple(xml, [&](QStringView t) { TakeInt(t, task.state); });
        else if (name == u"exit_status")
            read = ReadSimple(xml, [&](QStringView t) { TakeInt(t, task.exitStatus); });
        else if (name == u"ready_to_report")
            read = flag(task.readyToReport);
        else if (name == u"suspended_via_gui")
            read = flag(task.suspendedViaGui);
        else if (name == u"project_suspended_via_gui")
            read = flag(task.projectSuspendedViaGui);
        else if (name == u"final_cpu_time")
            read = number(task.finalCpuTime);
        else if (name == u"final_elapsed_time")
            read = number(task.finalElapsedTime);
        else if (name == u"estimated_cpu_time_remaining")
            read = number(task.estimatedRemaining);
        else if (name == u"report_deadline")
            read = number(task.reportDeadline);
        else if (name == u"received_time")
            read = number(task.receivedTime);
        else if (name == u"completed_time")
            read = number(task.completedTime);
        else if (name == u"active_task")
            read = ReadActiveTask(xml, task);
        else
            read = Skip(xml);
        if (!read)
            return false;
    }
    return !xml.hasError();
}

// Reads the elements named item inside the reply's element named list, each with read; false
// when the reply holds no such list.
template <typename Item, typename Read>
std::optional<std::vector<Item>> ReadList(const QByteArray& reply, QStringView list,
                                          QStringView item, Read read)
{
    std::vector<Item> items;
    bool answered = false;
    const bool ok = ReadReply(reply, [&](QXmlStreamReader& xml) {
        if (xml.name() != list)
            return Skip(xml);
        answered = true;
        while (xml.readNextStartElement()) {
            if (xml.name() != item) {
                if (!Skip(xml))
                    return false;
                continue;
            }
            Item next;
            if (!read(xml, next))
                return false;
            items.push_back(std::move(next));
        }
        return !xml.hasError();
    });
    if (!ok || !answered)
        return std::nullopt;
    return items;
}
} // namespace

namespace BoincReply {

std::optional<QHash<QString, QString>> Applications(const QByteArray& reply)
{
    QHash<QString, QString> appOfWorkUnit;
    QHash<QString, QString> friendlyName;
    bool answered = false;
    const bool read = ReadReply(reply, [&](QXmlStreamReader& xml) {
        if (xml.name() != u"client_state")
            return Skip(xml);
        answered = true;
        while (xml.readNextStartElement()) {
            QString name, app, friendly;
            if (xml.name() == u"app") {
                if (!ReadFields(xml, {TextField(u"name", name),
                                      TextField(u"user_friendly_name", friendly)}))
                    return false;
                friendlyName.insert(name, friendly);
            } else if (xml.name() == u"workunit") {
                if (!ReadFields(xml, {TextField(u"name", name), TextField(u"app_name", app)}))
                    return false;
                appOfWorkUnit.insert(name, app);
            } else if (!Skip(xml)) {
                return false;
            }
        }
        return !xml.hasError();
    });
    if (!read || !answered)
        return std::nullopt;
    for (QString& app : appOfWorkUnit) {
        const QString friendly = friendlyName.value(app);
        if (!friendly.isEmpty())
            app = friendly;
    }
    return appOfWorkUnit;
}

std::optional<std::vector<BoincTask>> Results(const QByteArray& reply)
{
    bool declined = true;
    std::optional<std::vector<BoincTask>> tasks;
    if (reply.size() <= MaxBytes)
        tasks = ScanResults(reply, &declined);
    if (declined)
        return ResultsThroughXml(reply);
    tasks->erase(std::remove_if(tasks->begin(), tasks->end(),
                                [](const BoincTask& task) { return task.name.isEmpty(); }),
                 tasks->end());
    return tasks;
}

std::optional<std::vector<BoincTask>> ResultsThroughXml(const QByteArray& reply)
{
    std::optional<std::vector<BoincTask>> tasks =
        ReadList<BoincTask>(reply, u"results", u"result", ReadResult);
    // A task without a name cannot be told from any other: it is no task to show or count.
    if (tasks)
        tasks->erase(std::remove_if(tasks->begin(), tasks->end(),
                                    [](const BoincTask& task) { return task.name.isEmpty(); }),
                     tasks->end());
    return tasks;
}

std::optional<std::vector<BoincOldResult>> OldResults(const QByteArray& reply)
{
    std::optional<std::vector<BoincOldResult>> old = ReadList<BoincOldResult>(
        reply, u"old_results", u"old_result", [](QXmlStreamReader& xml, BoincOldResult& task) {
            return ReadFields(xml, {TextField(u"project_url", task.projectUrl),
                                    TextField(u"result_name", task.name),
                                    TextField(u"app_name", task.application),
                                    IntField(u"exit_status", task.exitStatus),
                                    NumberField(u"elapsed_time", task.elapsedTime, 0),
                                    NumberField(u"cpu_time", task.cpuTime, 0),
                                    NumberField(u"completed_time", task.completedTime, 0)});
        });
    if (old)
        old->erase(std::remove_if(old->begin(), old->end(),
                                  [](const BoincOldResult& task) { return task.name.isEmpty(); }),
                   old->end());
    return old;
}

std::optional<BoincStatus> Status(const QByteArray& reply)
{
    std::optional<BoincStatus> status;
    const bool read = ReadReply(reply, [&](QXmlStreamReader& xml) {
        if (xml.name() != u"cc_status")
            return Skip(xml);
        BoincStatus found;
        int task = 0, network = 0;
        if (!ReadFields(xml, {IntField(u"task_suspend_reason", task),
                              IntField(u"network_suspend_reason", network),
                              IntField(u"task_mode", found.taskMode)}))
            return false;
        found.taskSuspendReason = unsigned(std::max(task, 0));
        found.networkSuspendReason = unsigned(std::max(network, 0));
        status = found;
        return true;
    });
    return read ? status : std::nullopt;
}

std::optional<std::vector<BoincProject>> Projects(const QByteArray& reply)
{
    return ReadList<BoincProject>(
        reply, u"projects", u"project", [](QXmlStreamReader& xml, BoincProject& project) {
            return ReadFields(xml, {TextField(u"master_url", project.url),
                                    TextField(u"project_name", project.name),
                                    FlagField(u"suspended_via_gui", project.suspendedViaGui)});
        });
}

std::optional<QByteArray> Nonce(const QByteArray& reply)
{
    std::optional<QByteArray> nonce;
    const bool read = ReadReply(reply, [&](QXmlStreamReader& xml) {
        if (xml.name() != u"nonce")
            return Skip(xml);
        const std::optional<QString> text = Text(xml);
        if (!text || text->isEmpty() || text->size() > 256)
            return false;
        nonce = text->toUtf8();
        return true;
    });
    return read ? nonce : std::nullopt;
}

std::optional<bool> Authorized(const QByteArray& reply)
{
    std::optional<bool> granted;
    const bool read = ReadReply(reply, [&](QXmlStreamReader& xml) {
        if (xml.name() == u"authorized")
            granted = true;
        else if (xml.name() == u"unauthorized")
            granted = false;
        return Skip(xml);
    });
    return read ? granted : std::nullopt;
}

bool Unauthorized(const QByteArray& reply)
{
    // Asked of every reply: a reply that cannot say so is not read through a second time.
    return reply.contains("unauthorized") && Authorized(reply) == std::optional<bool>(false);
}
} // namespace BoincReply

namespace BoincReply {
std::optional<QString> HostName(const QByteArray& reply)
{
    std::optional<QString> name;
    const bool read = ReadReply(reply, [&](QXmlStreamReader& xml) {
        if (xml.name() != u"host_info")
            return Skip(xml);
        QString found;
        if (!ReadFields(xml, {TextField(u"domain_name", found)}))
            return false;
        // A name to show and to name a client by: a host name's length at most, and nothing
        // that is not printable.
        found.removeIf([](QChar c) { return !c.isPrint(); });
        name = found.left(253);
        return true;
    });
    return read ? name : std::nullopt;
}
} // namespace BoincReply
