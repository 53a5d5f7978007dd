/*
 * Turns the XML replies of a BOINC client into tasks, application names and authentication
 * answers. The public readers go through ReadReply, which hands their callback one child of the
 * root at a time; the callback must consume that element through its end tag. A false return from
 * a helper travels up and discards the whole reply, so partly filled results do not reach the
 * caller. No state is kept between calls.
 */
#include "BoincReply.h"

#include <QXmlStreamReader>

#include <cmath>

namespace {
// Counts the skipped element itself as level 1: Skip accepts 16 levels, and a seventeenth fails
// the whole reply.
constexpr int MaxDepth = 16;

// Reads the reply's root <boinc_gui_rpc_reply> and hands each child element to read; false when
// the reply is not one well-formed document of that shape.
template <typename Read> bool ReadReply(const QByteArray& reply, Read read)
{
    if (reply.size() > BoincReply::MaxBytes)
        return false;
    QXmlStreamReader xml(reply);
    if (!xml.readNextStartElement() || xml.name() != u"boinc_gui_rpc_reply")
        return false;
    while (xml.readNextStartElement()) {
        if (!read(xml))
            return false;
    }
    // The root's end tag need not be the end of the input. Reading on makes the parser report
    // stray text or a second root element. After an earlier error atEnd is already true, so the
    // loop ends at once and hasError decides.
    while (!xml.atEnd())
        xml.readNext();
    return !xml.hasError();
}

// The element's text, failing on a child element.
std::optional<QString> Text(QXmlStreamReader& xml)
{
    // Leaves the reader on the element's end tag, so the caller's readNextStartElement loop goes
    // on with the next sibling.
    QString text = xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
    if (xml.hasError())
        return std::nullopt;
    return text;
}

std::optional<double> Number(QXmlStreamReader& xml)
{
    const std::optional<QString> text = Text(xml);
    bool ok = false;
    const double value = text ? text->trimmed().toDouble(&ok) : 0;
    return ok && std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

// Skips an element whatever it holds, within a bound on nesting.
bool Skip(QXmlStreamReader& xml)
{
    // The reader already stands on the start tag, hence 1. For an element holding one empty child,
    // depth goes 1, 2, 1, 0 and the loop stops on the element's own end tag, leaving the next
    // sibling unread.
    int depth = 1;
    while (depth > 0 && !xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement && ++depth > MaxDepth)
            return false;
        if (token == QXmlStreamReader::EndElement)
            --depth;
    }
    // Cut input also ends the loop, with depth still above 0; the error flag tells that from a
    // finished skip.
    return !xml.hasError();
}

// Children that are absent leave their fields as they were. Without a slot element task.slot stays
// -1, and Results then drops the task.
bool ReadActiveTask(QXmlStreamReader& xml, BoincTask& task)
{
    while (xml.readNextStartElement()) {
        std::optional<double> number;
        if (xml.name() == u"slot") {
            // The range is checked before the cast, because converting a double that int cannot
            // hold is undefined. A fraction is cut off: 3.7 becomes slot 3.
            if (!(number = Number(xml)) || *number < 0 || *number > 1e6)
                return false;
            task.slot = static_cast<int>(*number);
        } else if (xml.name() == u"fraction_done") {
            if (!(number = Number(xml)))
                return false;
            task.fractionDone = *number;
        } else if (xml.name() == u"current_cpu_time") {
            if (!(number = Number(xml)))
                return false;
            task.currentCpuTime = *number;
        } else if (!Skip(xml)) {
            return false;
        }
    }
    return !xml.hasError();
}

// The named children's texts of an element; the others are skipped.
bool ReadTexts(QXmlStreamReader& xml,
               std::initializer_list<std::pair<QStringView, QString*>> wanted)
{
    while (xml.readNextStartElement()) {
        QString* into = nullptr;
        for (const auto& [name, text] : wanted)
            if (xml.name() == name)
                into = text;
        // Only wanted children are written: one that is missing leaves its string untouched, and
        // one that is repeated keeps the last text.
        if (!into) {
            if (!Skip(xml))
                return false;
            continue;
        }
        const std::optional<QString> text = Text(xml);
        if (!text)
            return false;
        *into = text->trimmed();
    }
    return !xml.hasError();
}

// Children may come in any order. The task's application stays empty here; Applications gives
// those names, keyed by work unit name.
bool ReadResult(QXmlStreamReader& xml, BoincTask& task)
{
    while (xml.readNextStartElement()) {
        if (xml.name() == u"name") {
            const std::optional<QString> name = Text(xml);
            if (!name)
                return false;
            task.name = *name;
        } else if (xml.name() == u"wu_name") {
            const std::optional<QString> name = Text(xml);
            if (!name)
                return false;
            task.workUnit = *name;
        } else if (xml.name() == u"project_url") {
            const std::optional<QString> url = Text(xml);
            if (!url)
                return false;
            task.projectUrl = *url;
        } else if (xml.name() == u"report_deadline") {
            const std::optional<double> deadline = Number(xml);
            if (!deadline)
                return false;
            task.reportDeadline = *deadline;
        } else if (xml.name() == u"active_task") {
            if (!ReadActiveTask(xml, task))
                return false;
        } else if (!Skip(xml)) {
            return false;
        }
    }
    return !xml.hasError();
}
} // namespace

namespace BoincReply {

std::optional<QHash<QString, QString>> Applications(const QByteArray& reply)
{
    // Both maps are filled first and joined after the whole reply is read, so a work unit may come
    // before the app it names.
    QHash<QString, QString> appOfWorkUnit;
    QHash<QString, QString> friendlyName;
    bool answered = false;
    const bool read = ReadReply(reply, [&](QXmlStreamReader& xml) {
        if (xml.name() != u"client_state")
            return Skip(xml);
        // Tells a state without work units, which gives an empty map, from a reply without a
        // client_state element, which gives nullopt.
        answered = true;
        while (xml.readNextStartElement()) {
            QString name, app, friendly;
            if (xml.name() == u"app") {
                if (!ReadTexts(xml, {{u"name", &name}, {u"user_friendly_name", &friendly}}))
                    return false;
                friendlyName.insert(name, friendly);
            } else if (xml.name() == u"workunit") {
                if (!ReadTexts(xml, {{u"name", &name}, {u"app_name", &app}}))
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
    // With work unit "w1" of app "sim" and friendly name "Simulator", the entry "sim" becomes
    // "Simulator". An app that is unknown or has an empty friendly name keeps "sim".
    for (QString& app : appOfWorkUnit) {
        const QString friendly = friendlyName.value(app);
        if (!friendly.isEmpty())
            app = friendly;
    }
    return appOfWorkUnit;
}

std::optional<std::vector<BoincTask>> Results(const QByteArray& reply)
{
    std::vector<BoincTask> tasks;
    bool answered = false;
    const bool read = ReadReply(reply, [&](QXmlStreamReader& xml) {
        if (xml.name() != u"results")
            return Skip(xml);
        // An empty results element is a valid answer with no tasks; a reply without one gives
        // nullopt.
        answered = true;
        while (xml.readNextStartElement()) {
            if (xml.name() != u"result") {
                if (!Skip(xml))
                    return false;
                continue;
            }
            BoincTask task;
            if (!ReadResult(xml, task))
                return false;
            // A result without a slot is not running (waiting, or done).
            if (task.slot >= 0)
                tasks.push_back(std::move(task));
        }
        return !xml.hasError();
    });
    if (!read || !answered)
        return std::nullopt;
    return tasks;
}

std::optional<QByteArray> Nonce(const QByteArray& reply)
{
    std::optional<QByteArray> nonce;
    const bool read = ReadReply(reply, [&](QXmlStreamReader& xml) {
        if (xml.name() != u"nonce")
            return Skip(xml);
        const std::optional<QString> text = Text(xml);
        // An empty nonce or one over 256 UTF-16 units fails the reply, rather than being handed on
        // for authentication.
        if (!text || text->isEmpty() || text->size() > 256)
            return false;
        nonce = text->toUtf8();
        return true;
    });
    return read ? nonce : std::nullopt;
}

std::optional<bool> Authorized(const QByteArray& reply)
{
    // Stays unset when neither element occurs, so the caller can tell a refusal from a reply that
    // is silent on access.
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
