/*
 * Turns a get_results reply into tasks in one forward pass over its bytes. ScanResults walks the
 * outer elements and hands each result to ScanResult, which hands an active_task to
 * ScanActiveTask; they share one Scanner, whose position never moves back, and one text buffer. A
 * form the scanner does not know travels up as false and ends as nullopt, so tasks gathered before
 * it are dropped too. A figure that can't be used is milder: its field keeps the value it had and
 * the scan goes on.
 */
#include "BoincResultsScan.h"

#include <QByteArrayView>
#include <QString>

#include <cmath>
#include <cstring>
#include <limits>

namespace {
// Bounds the recursion of SkipElement, so deeply nested input can't exhaust the stack. A skip
// begun at depth 4 passes eight more nested levels and gives up at the ninth.
constexpr int MaxDepth = 12;
constexpr double MaxSlot = 1e6;
constexpr qsizetype MaxFigure = 64;
// The largest finite double. As an upper bound it excludes nothing that isfinite lets through, so
// such a figure is limited only from below.
constexpr double Any = std::numeric_limits<double>::max();

// Reads one element at a time from the reply's bytes; any form it does not know makes it give
// up, and then the reply is the full reader's to read.
class Scanner
{
public:
    // Keeps pointers into the reply's own bytes, as do the names ReadTag gives out; the reply must
    // outlive the scanner and stay unchanged.
    explicit Scanner(const QByteArray& reply)
        : m_at(reply.constData()), m_end(reply.constData() + reply.size())
    {
    }

    bool GaveUp() const { return m_gaveUp; }
    // Returns false so that a reader can record the failure and leave in one statement.
    bool GiveUp()
    {
        m_gaveUp = true;
        return false;
    }

    // White space between tags.
    void SkipSpace()
    {
        while (m_at < m_end && (*m_at == ' ' || *m_at == '\n' || *m_at == '\r' || *m_at == '\t'))
            ++m_at;
    }
    bool AtEnd() const { return m_at >= m_end; }

    enum class Tag
    {
        Open,  // <name>
        Empty, // <name/>
        Close  // </name>
    };
    // The tag at this place, after white space; false (having given up) for anything else.
    bool ReadTag(Tag& kind, QByteArrayView& name)
    {
        SkipSpace();
        if (m_at >= m_end || *m_at != '<')
            return GiveUp();
        ++m_at;
        kind = Tag::Open;
        if (m_at < m_end && *m_at == '/') {
            kind = Tag::Close;
            ++m_at;
        }
        const char* start = m_at;
        // A name must start with a letter or underscore, so a declaration or comment (<? or <!)
        // stops here with an empty name and is given up.
        while (m_at < m_end && IsNameChar(*m_at, m_at == start))
            ++m_at;
        if (m_at == start || m_at >= m_end)
            return GiveUp();
        name = QByteArrayView(start, m_at - start);
        if (*m_at == '/' && kind == Tag::Open) {
            kind = Tag::Empty;
            ++m_at;
        }
        // The name must be followed at once by the bracket or by "/>". An attribute, or even a
        // space as in "<name >", therefore gives up, and so does "</name/>", since the slash is
        // taken for opening tags only.
        if (m_at >= m_end || *m_at != '>')
            return GiveUp();
        ++m_at;
        return true;
    }

    // The text up to the next tag, which must close the element named; its entities decoded.
    bool ReadText(QByteArrayView name, QByteArray& text)
    {
        text.clear();
        const char* start = m_at;
        while (m_at < m_end && *m_at != '<') {
            // Where char is signed, bytes from 0x80 up are negative; without the cast the test for
            // them would never hold.
            const unsigned char c = static_cast<unsigned char>(*m_at);
            if (c >= 0x80 || (c < 0x20 && c != '\n' && c != '\r' && c != '\t') || c == '>')
                return GiveUp();
            ++m_at;
        }
        if (!Decode(QByteArrayView(start, m_at - start), text))
            return GiveUp();
        Tag kind;
        QByteArrayView closing;
        // The text ended at a '<' or at the end of the reply. Any tag but the matching close gives
        // up, so an element holding children is never taken for text.
        return ReadTag(kind, closing) && (kind == Tag::Close && closing == name ? true : GiveUp());
    }

    // Passes over an element whose open tag was read, whatever it holds.
    bool SkipElement(QByteArrayView name, int depth)
    {
        if (depth > MaxDepth)
            return GiveUp();
        // Each nested open tag is passed by a recursive call that consumes its close tag, so a
        // close tag met here must be this element's own. An empty tag needs no more than the
        // ReadTag that read it.
        for (;;) {
            while (m_at < m_end && *m_at != '<') {
                const unsigned char c = static_cast<unsigned char>(*m_at);
                // Text passed over is held to the same bytes as text that is read. Even a known
                // entity gives up here, as nothing decodes it to tell it from an unknown one.
                if (c >= 0x80 || (c < 0x20 && c != '\n' && c != '\r' && c != '\t') || c == '>' ||
                    c == '&')
                    return GiveUp();
                ++m_at;
            }
            Tag kind;
            QByteArrayView inner;
            if (!ReadTag(kind, inner))
                return false;
            if (kind == Tag::Close)
                return inner == name ? true : GiveUp();
            if (kind == Tag::Open && !SkipElement(inner, depth + 1))
                return false;
        }
    }

private:
    static bool IsNameChar(char c, bool first)
    {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        return first ? letter : letter || (c >= '0' && c <= '9') || c == '-' || c == '.';
    }

    static bool Decode(QByteArrayView raw, QByteArray& text)
    {
        if (!raw.contains('&')) {
            text = raw.toByteArray();
            return true;
        }
        static const std::pair<const char*, char> Entities[] = {
            {"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}, {"&apos;", '\''}};
        // One pass, stepping over each entity whole, so what it produces is not decoded again:
        // "&amp;lt;" becomes "&lt;", not "<". Numeric references such as "&#65;" are not in the
        // table and fail.
        for (qsizetype i = 0; i < raw.size();) {
            if (raw[i] != '&') {
                text += raw[i++];
                continue;
            }
            bool known = false;
            for (const auto& [entity, c] : Entities) {
                if (raw.sliced(i).startsWith(QByteArrayView(entity))) {
                    text += c;
                    i += qsizetype(std::strlen(entity));
                    known = true;
                    break;
                }
            }
            if (!known)
                return false;
        }
        return true;
    }

    const char* m_at;
    const char* m_end;
    bool m_gaveUp = false;
};

// Stores the number only if it is finite and within low to high, both included. With 0 and 1 as
// bounds, "0.25" is stored while "1.5", "nan" and empty text leave the field alone. In a repeated
// element the last usable figure wins.
void TakeNumber(const QByteArray& text, double& into, double low, double high)
{
    if (text.size() > MaxFigure)
        return;
    bool ok = false;
    const double value = text.toDouble(&ok); // white space around it allowed
    if (ok && std::isfinite(value) && value >= low && value <= high)
        into = value;
}

void TakeInt(const QByteArray& text, int& into)
{
    if (text.size() > MaxFigure)
        return;
    bool ok = false;
    // Whole numbers only: " 2 " gives 2, while "2.0" or a value too large for int leaves the field
    // as it was.
    const int value = text.trimmed().toInt(&ok);
    if (ok)
        into = value;
}

// Reads the simple element whose open tag (of the kind given) was just read, handing its text
// to take: empty for <name/>.
template <typename Take>
bool Simple(Scanner& scan, Scanner::Tag kind, QByteArrayView name, QByteArray& text, Take take)
{
    if (kind == Scanner::Tag::Empty) {
        text.clear();
    } else if (!scan.ReadText(name, text)) {
        return false;
    }
    take(text);
    return true;
}

bool ScanActiveTask(Scanner& scan, BoincTask& task, QByteArray& text)
{
    // Held as a double so that TakeNumber can check its range; MaxSlot keeps the later cast well
    // within int. With no usable slot it stays -1, which is the task's mark for having none.
    double slot = -1;
    // The element's presence alone means there is a process, so the state leaves NoProcess even if
    // no active_task_state follows.
    task.activeTaskState = BoincTask::ProcessUninitialized;
    for (;;) {
        Scanner::Tag kind;
        QByteArrayView name;
        if (!scan.ReadTag(kind, name))
            return false;
        if (kind == Scanner::Tag::Close) {
            if (name != "active_task")
                return scan.GiveUp();
            task.slot = static_cast<int>(slot);
            return true;
        }
        bool read = true;
        if (name == "slot")
            read =
                Simple(scan, kind, name, text, [&](auto& t) { TakeNumber(t, slot, 0, MaxSlot); });
        else if (name == "active_task_state")
            read =
                Simple(scan, kind, name, text, [&](auto& t) { TakeInt(t, task.activeTaskState); });
        else if (name == "scheduler_state")
            read =
                Simple(scan, kind, name, text, [&](auto& t) { TakeInt(t, task.schedulerState); });
        else if (name == "fraction_done")
            read = Simple(scan, kind, name, text,
                          [&](auto& t) { TakeNumber(t, task.fractionDone, 0, 1); });
        else if (name == "current_cpu_time")
            read = Simple(scan, kind, name, text,
                          [&](auto& t) { TakeNumber(t, task.currentCpuTime, 0, Any); });
        else if (name == "elapsed_time")
            read = Simple(scan, kind, name, text,
                          [&](auto& t) { TakeNumber(t, task.elapsedTime, 0, Any); });
        else if (kind == Scanner::Tag::Open)
            read = scan.SkipElement(name, 4);
        if (!read)
            return false;
    }
}

bool ScanResult(Scanner& scan, BoincTask& task, QByteArray& text)
{
    const auto number = [&](double& into) {
        return [&into](const QByteArray& t) { TakeNumber(t, into, 0, Any); };
    };
    // Any text but "0" sets the flag, empty text included: <ready_to_report/> and "1" both give
    // true, " 0 " gives false. The returned lambda refers to the task's field itself, so it stays
    // valid after this call.
    const auto flag = [](bool& into) {
        return [&into](const QByteArray& t) { into = QString::fromLatin1(t).trimmed() != u"0"; };
    };
    const auto words = [](QString& into) {
        return [&into](const QByteArray& t) { into = QString::fromLatin1(t).trimmed(); };
    };
    for (;;) {
        Scanner::Tag kind;
        QByteArrayView name;
        if (!scan.ReadTag(kind, name))
            return false;
        if (kind == Scanner::Tag::Close)
            return name == "result" ? true : scan.GiveUp();
        bool read = true;
        if (name == "name")
            read = Simple(scan, kind, name, text, words(task.name));
        else if (name == "wu_name")
            read = Simple(scan, kind, name, text, words(task.workUnit));
        else if (name == "project_url")
            read = Simple(scan, kind, name, text, words(task.projectUrl));
        else if (name == "state")
            read = Simple(scan, kind, name, text, [&](auto& t) { TakeInt(t, task.state); });
        else if (name == "exit_status")
            read = Simple(scan, kind, name, text, [&](auto& t) { TakeInt(t, task.exitStatus); });
        else if (name == "ready_to_report")
            read = Simple(scan, kind, name, text, flag(task.readyToReport));
        else if (name == "suspended_via_gui")
            read = Simple(scan, kind, name, text, flag(task.suspendedViaGui));
        else if (name == "project_suspended_via_gui")
            read = Simple(scan, kind, name, text, flag(task.projectSuspendedViaGui));
        else if (name == "final_cpu_time")
            read = Simple(scan, kind, name, text, number(task.finalCpuTime));
        else if (name == "final_elapsed_time")
            read = Simple(scan, kind, name, text, number(task.finalElapsedTime));
        else if (name == "estimated_cpu_time_remaining")
            read = Simple(scan, kind, name, text, number(task.estimatedRemaining));
        else if (name == "report_deadline")
            read = Simple(scan, kind, name, text, number(task.reportDeadline));
        else if (name == "received_time")
            read = Simple(scan, kind, name, text, number(task.receivedTime));
        else if (name == "completed_time")
            read = Simple(scan, kind, name, text, number(task.completedTime));
        else if (name == "active_task" && kind == Scanner::Tag::Open)
            read = ScanActiveTask(scan, task, text);
        else if (name == "active_task") {
            // An empty <active_task/> gives what an open one without children would: a process not
            // yet initialized and no slot.
            task.activeTaskState = BoincTask::ProcessUninitialized;
            task.slot = -1;
        } else if (kind == Scanner::Tag::Open)
            read = scan.SkipElement(name, 3);
        if (!read)
            return false;
    }
}
} // namespace

std::optional<std::vector<BoincTask>> ScanResults(const QByteArray& reply, bool* declined)
{
    *declined = true;
    Scanner scan(reply);
    Scanner::Tag kind;
    QByteArrayView name;
    if (!scan.ReadTag(kind, name) || kind != Scanner::Tag::Open || name != "boinc_gui_rpc_reply")
        return std::nullopt;
    std::vector<BoincTask> tasks;
    bool answered = false;
    QByteArray text;
    for (;;) {
        if (!scan.ReadTag(kind, name))
            return std::nullopt;
        if (kind == Scanner::Tag::Close) {
            if (name != "boinc_gui_rpc_reply")
                return std::nullopt;
            break;
        }
        if (name != "results") {
            if (kind == Scanner::Tag::Open && !scan.SkipElement(name, 2))
                return std::nullopt;
            continue;
        }
        // Seeing the element is what makes this an answer: <results/> gives an empty list, while a
        // well-formed reply without it, such as a refusal, is declined.
        answered = true;
        if (kind == Scanner::Tag::Empty)
            continue;
        for (;;) {
            if (!scan.ReadTag(kind, name))
                return std::nullopt;
            if (kind == Scanner::Tag::Close) {
                if (name != "results")
                    return std::nullopt;
                break;
            }
            if (name != "result") {
                if (kind == Scanner::Tag::Open && !scan.SkipElement(name, 3))
                    return std::nullopt;
                continue;
            }
            BoincTask task;
            // An empty <result/> skips the scan and still adds a task, with every field at its
            // default.
            if (kind == Scanner::Tag::Open && !ScanResult(scan, task, text))
                return std::nullopt;
            tasks.push_back(std::move(task));
        }
    }
    // Only white space may follow the root's close tag. The declined flag, set at the start, is
    // cleared only past this point, so every earlier return leaves it true; the caller must pass a
    // valid pointer.
    scan.SkipSpace();
    if (!scan.AtEnd() || !answered)
        return std::nullopt;
    *declined = false;
    return tasks;
}
