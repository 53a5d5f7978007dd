#include "LocalFileName.h"

#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr char16_t EscapeBase = 0xDC00;

bool IsEscape(char16_t unit)
{
    return unit >= EscapeBase + 0x80 && unit <= EscapeBase + 0xFF;
}

bool IsContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// The length of the valid UTF-8 sequence at bytes[i], 0 when none starts there: overlong
// forms, surrogates and values past U+10FFFF are not valid.
int SequenceLength(QByteArrayView bytes, qsizetype i)
{
    const auto at = [&](qsizetype k) { return static_cast<unsigned char>(bytes[k]); };
    const unsigned char lead = at(i);
    int length = 0;
    unsigned char low = 0x80, high = 0xBF; // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (i + length > bytes.size() || at(i + 1) < low || at(i + 1) > high)
        return 0;
    for (int k = 2; k < length; ++k)
        if (!IsContinuation(at(i + k)))
            return 0;
    return length;
}

void DecodeEscaping(QByteArrayView bytes, QString* out)
{
    out->clear();
    qsizetype i = 0;
    while (i < bytes.size()) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        const int length = byte < 0x80 ? 1 : SequenceLength(bytes, i);
        if (length == 0) {
            out->append(QChar(static_cast<char16_t>(EscapeBase + byte)));
            ++i;
        } else {
            // Decoded here, not by a decoder that would take U+FEFF for a byte order mark.
            char32_t point = length == 1 ? byte : byte & (0x7F >> length);
            for (int k = 1; k < length; ++k)
                point = (point << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
            if (QChar::requiresSurrogates(point)) {
                out->append(QChar(QChar::highSurrogate(point)));
                out->append(QChar(QChar::lowSurrogate(point)));
            } else {
                out->append(QChar(static_cast<char16_t>(point)));
            }
            i += length;
        }
    }
}
} // namespace

namespace LocalFileName {

void Decode(QByteArrayView bytes, QString* out)
{
    // Written into the buffer out already has: a walk reuses one from name to name. Most names
    // are ASCII, which needs no decoder.
    out->resize(bytes.size());
    char16_t* text = reinterpret_cast<char16_t*>(out->data());
    qsizetype i = 0;
    for (; i < bytes.size() && static_cast<unsigned char>(bytes[i]) < 0x80; ++i)
        text[i] = static_cast<char16_t>(bytes[i]);
    if (i == bytes.size())
        return;
    if (!bytes.isValidUtf8()) {
        DecodeEscaping(bytes, out);
        return;
    }
    // A name may begin with U+FEFF: it is a character of the name, not a byte order mark.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    QChar* end = decoder.appendToBuffer(out->data() + i, bytes.sliced(i));
    out->truncate(static_cast<qsizetype>(end - out->constData()));
}

QString Decode(QByteArrayView bytes)
{
    QString text;
    Decode(bytes, &text);
    return text;
}

QByteArray Encode(QStringView text)
{
    if (std::none_of(text.begin(), text.end(), [](QChar c) { return IsEscape(c.unicode()); }))
        return text.toUtf8();
    QByteArray bytes;
    bytes.reserve(text.size());
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            ++i; // a pair is a character of its own, whatever its low half
            continue;
        }
        if (!IsEscape(unit))
            continue;
        bytes += text.sliced(runStart, i - runStart).toUtf8();
        bytes += static_cast<char>(unit - EscapeBase);
        runStart = i + 1;
    }
    bytes += text.sliced(runStart).toUtf8();
    return bytes;
}

int Open(const QByteArray& path, int flags)
{
    if (path.size() < PATH_MAX || !path.startsWith('/'))
        return ::open(path.constData(), flags);
    // Each part ends at a '/' and fits in one call; all but the last are folders to go through.
    int folder = -1;
    qsizetype start = 0;
    while (path.size() - start >= PATH_MAX) {
        const qsizetype cut = path.lastIndexOf('/', start + PATH_MAX - 2);
        if (cut <= start) {
            if (folder >= 0)
                ::close(folder);
            errno = ENAMETOOLONG;
            return -1;
        }
        const QByteArray part = path.sliced(start, cut + 1 - start);
        const int next = ::openat(folder >= 0 ? folder : AT_FDCWD, part.constData(),
                                  O_PATH | O_DIRECTORY | O_CLOEXEC);
        const int error = errno;
        if (folder >= 0)
            ::close(folder);
        if (next < 0) {
            errno = error;
            return -1;
        }
        folder = next;
        start = cut + 1;
    }
    const int opened = ::openat(folder, path.sliced(start).constData(), flags);
    const int error = errno;
    ::close(folder);
    errno = error;
    return opened;
}

int Stat(const QByteArray& path, struct stat* info)
{
    if (path.size() < PATH_MAX)
        return ::stat(path.constData(), info);
    const int fd = Open(path, O_PATH | O_CLOEXEC);
    if (fd < 0)
        return -1;
    const int result = ::fstat(fd, info);
    ::close(fd);
    return result;
}

bool Exists(const QString& path)
{
    struct stat info
    {
    };
    return Stat(Encode(path), &info) == 0;
}
} // namespace LocalFileName
