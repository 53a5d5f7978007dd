/*
 * Turns the bytes of a state file into StateFileValues, or into nothing when a check fails.
 * ParseTaskStateFile looks at the end of the text first, then walks the XML once: ReadTask fills
 * the values as the elements come by, with Number converting their text. The range checks come
 * last, once both required figures are known to be there.
 */
#include "TaskStateFile.h"

#include <QXmlStreamReader>

namespace {
constexpr QByteArrayView ClosingTag = "</active_task>";

// The file ends with the task's closing tag, give or take the line end after it: a file cut by
// a rewrite in progress never does.
bool EndsWithClosingTag(const QByteArray& text)
{
    // Trimmed by index, without copying: "</active_task>\r\n" is 16 bytes, so end stops at 14 and
    // the tag matches. Empty text leaves end at 0 and fails.
    qsizetype end = text.size();
    while (end > 0 && (text[end - 1] == '\n' || text[end - 1] == '\r' || text[end - 1] == ' ' ||
                       text[end - 1] == '\t'))
        --end;
    return QByteArrayView(text).first(end).endsWith(ClosingTag);
}

std::optional<double> Number(const QString& text)
{
    const QByteArray latin = text.toLatin1();
    if (latin.isEmpty())
        return std::nullopt;
    return ConvertStateNumber(latin.constData(), latin.constData() + latin.size());
}

// Reads the root's children; the first of each name counts, unknown ones are passed over.
bool ReadTask(QXmlStreamReader& xml, StateFileValues& values)
{
    StateValue& prog = values.prog;
    StateValue& cpu = values.cpu;
    // A flag rather than a test for an empty task: an empty first result_name still counts as the
    // first.
    bool named = false;
    while (xml.readNextStartElement()) {
        if (xml.name() == u"result_name" && !named) {
            named = true;
            values.task = xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
            if (xml.hasError())
                return false;
            continue;
        }
        const bool project = xml.name() == u"project_master_url";
        const bool application = xml.name() == u"app_name";
        if (project || application || xml.name() == u"report_deadline") {
            const QString text = xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
            if (xml.hasError())
                return false;
            if (project)
                values.project = text.trimmed();
            else if (application)
                values.application = text.trimmed();
            else
                values.deadline = Number(text).value_or(0);
            continue;
        }
        // Stays null for an unknown name and for a repeat: of fraction_done 0.5 then 0.7, the
        // second is skipped and 0.5 stands.
        StateValue* target = nullptr;
        if (xml.name() == u"fraction_done" && !prog.found)
            target = &prog;
        else if (xml.name() == u"checkpoint_cpu_time" && !cpu.found)
            target = &cpu;
        if (!target) {
            xml.skipCurrentElement();
            continue;
        }
        const QString text = xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        if (xml.hasError())
            return false;
        // Set even when the text does not convert, so a later element of the same name cannot
        // stand in for a bad first one.
        target->found = true;
        target->number = Number(text);
    }
    // The loop ends both at the root's closing tag and on a parse error; only this tells them
    // apart.
    return !xml.hasError();
}
} // namespace

std::optional<StateFileValues> ParseTaskStateFile(const QByteArray& text)
{
    if (!EndsWithClosingTag(text))
        return std::nullopt;
    QXmlStreamReader xml(text);
    if (!xml.readNextStartElement() || xml.name() != u"active_task")
        return std::nullopt;
    StateFileValues values;
    if (!ReadTask(xml, values))
        return std::nullopt;
    // Nothing may follow the task but white space and comments.
    while (!xml.atEnd())
        xml.readNext();
    if (xml.hasError())
        return std::nullopt;
    const bool usable = values.prog.number && values.cpu.number &&
                        ProgressInRange(*values.prog.number) &&
                        CpuSecondsInRange(*values.cpu.number);
    if (!usable)
        return std::nullopt;
    return values;
}
