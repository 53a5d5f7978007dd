/*
 * Reads progress and CPU time from a state.sah text in one pass, without copying its lines.
 * ParseStateFile walks the lines by pointer and NameEquals picks the two wanted ones.
 * ConvertStateNumber turns the text after "=" into a double once MatchesGrammar has accepted it,
 * and the range checks then decide whether the number stays.
 */
#include "StateFile.h"

#include <charconv>
#include <cmath>

namespace {
bool IsSpace(char c)
{
    return c == ' ' || c == '\t';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Only the text's letters are folded, so name must be given in lower case. Lengths count too:
// "pro" and "progx" both differ from "prog".
bool NameEquals(const char* begin, const char* end, const char* name)
{
    for (const char* p = begin; p != end; ++p, ++name) {
        if (*name == '\0')
            return false;
        char c = *p;
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != *name)
            return false;
    }
    return *name == '\0';
}

// Checks the grammar; from_chars alone would also take "inf", "nan" and hex forms.
bool MatchesGrammar(const char* p, const char* end)
{
    while (p != end && IsSpace(*p))
        ++p;
    if (p != end && (*p == '+' || *p == '-'))
        ++p;
    // Counts digits on both sides of the point, so ".5" and "5." pass while "." fails.
    int digits = 0;
    while (p != end && IsDigit(*p))
        ++p, ++digits;
    if (p != end && *p == '.') {
        ++p;
        while (p != end && IsDigit(*p))
            ++p, ++digits;
    }
    if (digits == 0)
        return false;
    if (p != end && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p != end && (*p == '+' || *p == '-'))
            ++p;
        int exponentDigits = 0;
        while (p != end && IsDigit(*p))
            ++p, ++exponentDigits;
        if (exponentDigits == 0)
            return false;
    }
    while (p != end && IsSpace(*p))
        ++p;
    return p == end;
}

} // namespace

bool ProgressInRange(double value)
{
    return value >= 0.0 && value <= 1.0;
}

bool CpuSecondsInRange(double value)
{
    return value >= 0.0 && value <= MaxCpuSeconds;
}

std::optional<double> ConvertStateNumber(const char* begin, const char* end)
{
    if (!MatchesGrammar(begin, end))
        return std::nullopt;
    // from_chars reads the "C" form whatever the locale, but takes neither spaces nor '+'.
    while (IsSpace(*begin))
        ++begin;
    // Neither loop over spaces needs a bounds check, because the grammar has proved at least one
    // digit between them.
    while (IsSpace(*(end - 1)))
        --end;
    if (*begin == '+')
        ++begin;
    double value = 0;
    const auto [stop, error] = std::from_chars(begin, end, value);
    // "1e999" fits the grammar but not a double; from_chars reports it as an error here.
    if (error != std::errc() || stop != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

StateFileValues ParseStateFile(const QByteArray& text)
{
    StateFileValues values;
    const char* p = text.constData();
    const char* const end = p + text.size();
    while (p != end && !(values.prog.found && values.cpu.found)) {
        const char* lineEnd = p;
        while (lineEnd != end && *lineEnd != '\r' && *lineEnd != '\n')
            ++lineEnd;
        const bool complete = lineEnd != end;
        const char* equals = p;
        while (equals != lineEnd && *equals != '=')
            ++equals;
        if (equals != lineEnd) {
            StateValue* target = nullptr;
            if (!values.prog.found && NameEquals(p, equals, "prog"))
                target = &values.prog;
            else if (!values.cpu.found && NameEquals(p, equals, "cpu"))
                target = &values.cpu;
            if (target) {
                // Set before the number is judged, so the first line wins even when its value is
                // bad: "prog=2" followed by "prog=0.5" leaves prog found but without a number.
                target->found = true;
                if (complete)
                    target->number = ConvertStateNumber(equals + 1, lineEnd);
                if (target->number &&
                    !(target == &values.prog ? ProgressInRange(*target->number)
                                             : CpuSecondsInRange(*target->number)))
                    target->number.reset();
            }
        }
        p = lineEnd;
        if (p != end && *p == '\r')
            ++p;
        if (p != end && *p == '\n')
            ++p;
    }
    return values;
}
