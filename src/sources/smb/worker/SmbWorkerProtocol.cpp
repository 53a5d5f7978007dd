/*
 * Packs and unpacks the frames and cuts server names out of URLs. FrameWriter collects the fields
 * behind a gap that Finish fills with the length; SendAll sends the result, ReceiveFrame takes the
 * length off again, and FrameReader hands out the fields from the front. Nothing in a frame names
 * its fields, so both sides must use the same order and widths. ServerOfUrl brings a URL to a form
 * in which two spellings of one host compare equal.
 */
#include "SmbWorkerProtocol.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace SmbWorkerProtocol {

namespace {
// Shifts out the lowest byte first, whatever the machine's own byte order: a U16 of 445 (0x01BD)
// becomes BD 01.
template <typename Integer> void Append(std::string& bytes, Integer value)
{
    for (std::size_t i = 0; i < sizeof value; ++i)
        bytes.push_back(static_cast<char>((static_cast<std::uint64_t>(value) >> (8 * i)) & 0xff));
}

int Remaining(const Deadline& deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // Never negative, because poll would take that as no time limit. Past the deadline it is 0, so
    // bytes that are already there can still be read.
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

// Reads exactly size bytes; false on end of stream, error or deadline.
bool ReceiveAll(int fd, char* out, std::size_t size, const Deadline* deadline)
{
    while (size > 0) {
        // The time left is worked out anew each round, so a peer that sends in small pieces cannot
        // stretch the deadline.
        if (deadline) {
            pollfd p{fd, POLLIN, 0};
            const int ready = ::poll(&p, 1, Remaining(*deadline));
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0)
                return false;
        }
        const ssize_t n = ::recv(fd, out, size, 0);
        if (n < 0 && errno == EINTR)
            continue;
        // Bytes read before a failure are gone from the stream, which then no longer stands at the
        // start of a frame.
        if (n <= 0)
            return false;
        out += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
} // namespace

FrameWriter::FrameWriter(Command command, std::uint32_t id)
{
    // Room for the length, which is known only in Finish.
    m_bytes.assign(4, '\0');
    U8(static_cast<std::uint8_t>(command));
    U32(id);
}

FrameWriter& FrameWriter::U8(std::uint8_t value)
{
    Append(m_bytes, value);
    return *this;
}

FrameWriter& FrameWriter::U16(std::uint16_t value)
{
    Append(m_bytes, value);
    return *this;
}

FrameWriter& FrameWriter::U32(std::uint32_t value)
{
    Append(m_bytes, value);
    return *this;
}

FrameWriter& FrameWriter::U64(std::uint64_t value)
{
    Append(m_bytes, value);
    return *this;
}

FrameWriter& FrameWriter::Bytes(std::string_view bytes)
{
    U32(static_cast<std::uint32_t>(bytes.size()));
    m_bytes.append(bytes.data(), bytes.size());
    return *this;
}

const std::string& FrameWriter::Finish()
{
    // The length leaves out its own four bytes: a Hello is 13 bytes long (4 + 1 + 4 + 4) and says
    // 9. Calling this again only rewrites the same four bytes. The reference lives no longer than
    // the writer.
    const auto length = static_cast<std::uint32_t>(m_bytes.size() - 4);
    for (std::size_t i = 0; i < 4; ++i)
        m_bytes[i] = static_cast<char>((length >> (8 * i)) & 0xff);
    return m_bytes;
}

FrameReader::FrameReader(std::string_view payload) : m_rest(payload)
{
    std::uint8_t command = 0;
    // With fewer than five bytes the command keeps its default and every later read fails.
    if (U8(&command) && U32(&m_id))
        m_command = static_cast<Command>(command);
}

bool FrameReader::Take(void* out, std::size_t size)
{
    // A failure sticks, even for a later field that would fit, so callers may chain reads and test
    // the outcome once. Nothing is written to out then.
    if (!m_ok || m_rest.size() < size)
        return m_ok = false;
    std::memcpy(out, m_rest.data(), size);
    m_rest.remove_prefix(size);
    return true;
}

bool FrameReader::U8(std::uint8_t* value)
{
    return Take(value, 1);
}

template <typename Integer> bool FrameReader::Little(Integer* value)
{
    unsigned char b[sizeof(Integer)];
    if (!Take(b, sizeof b))
        return false;
    std::uint64_t bits = 0;
    // From the last byte down, since the highest comes last: BD 01 gives 0x01, then 0x01BD, which
    // is 445.
    for (int i = static_cast<int>(sizeof b) - 1; i >= 0; --i)
        bits = (bits << 8) | b[i];
    *value = static_cast<Integer>(bits);
    return true;
}

bool FrameReader::U16(std::uint16_t* value)
{
    return Little(value);
}

bool FrameReader::U32(std::uint32_t* value)
{
    return Little(value);
}

bool FrameReader::U64(std::uint64_t* value)
{
    return Little(value);
}

bool FrameReader::I32(std::int32_t* value)
{
    std::uint32_t bits = 0;
    if (!U32(&bits))
        return false;
    *value = static_cast<std::int32_t>(bits);
    return true;
}

bool FrameReader::Bytes(std::string* bytes)
{
    std::uint32_t size = 0;
    // The stated size is checked against what is left before anything is copied.
    if (!U32(&size) || m_rest.size() < size)
        return m_ok = false;
    bytes->assign(m_rest.data(), size);
    m_rest.remove_prefix(size);
    return true;
}

bool SendAll(int fd, const std::string& bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE. The call may
        // take only part of the bytes, so the loop goes on from sent.
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

bool ReceiveFrame(int fd, std::string* payload, const Deadline* deadline)
{
    unsigned char header[4];
    if (!ReceiveAll(fd, reinterpret_cast<char*>(header), sizeof header, deadline))
        return false;
    // The top byte is widened to unsigned first, as shifting 0x80 or more by 24 would not fit an
    // int.
    const std::uint32_t length = header[0] | (header[1] << 8) | (header[2] << 16) |
                                 (static_cast<std::uint32_t>(header[3]) << 24);
    // Tested before the resize, so that a wrong length cannot ask for up to 4 GiB. The rest of
    // such a frame stays unread in the socket.
    if (length > MaxFrameBytes)
        return false;
    payload->resize(length);
    return ReceiveAll(fd, payload->data(), length, deadline);
}

std::string Unescape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must be there: "%41" becomes "A", while "%4" at the end and "%zz" stay as
        // they are. Decoded text is not looked at again, so "%2541" gives "%41".
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = HexDigit(text[i + 1]);
            const int low = HexDigit(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

bool ServerOfUrl(std::string_view url, ServerAddress* server)
{
    constexpr std::string_view scheme = "smb://";
    if (url.size() < scheme.size() ||
        !std::equal(scheme.begin(), scheme.end(), url.begin(), [](char a, char b) {
            return a == std::tolower(static_cast<unsigned char>(b));
        }))
        return false;
    std::string_view rest = url.substr(scheme.size());
    if (const std::size_t options = rest.rfind('?'); options != std::string_view::npos)
        rest = rest.substr(0, options);
    const std::size_t slash = rest.find('/');
    const std::size_t at = rest.find('@');
    if (at != std::string_view::npos && (slash == std::string_view::npos || at < slash))
        rest = rest.substr(at + 1);
    std::string_view host = rest.substr(0, rest.find('/'));
    server->port = 0;
    if (const std::size_t colon = host.find(':'); colon != std::string_view::npos) {
        const std::string_view digits = host.substr(colon + 1);
        // Digits only, and five at most, so stoul can neither throw nor overflow; "99999" gets
        // through here and is refused by the range test below. A ':' with nothing after it is
        // refused as well.
        if (digits.empty() || digits.size() > 5 ||
            !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return false;
        const unsigned long port = std::stoul(std::string(digits));
        if (port > 65535)
            return false;
        // No default port is filled in, so "nas" and "nas:445" are different servers.
        server->port = static_cast<std::uint16_t>(port);
        host = host.substr(0, colon);
    }
    // Decoded only after the splitting, so an escaped ':' or '/' stays part of the name, and
    // before the lower-casing, so escaped capitals are folded too. An empty host is accepted.
    server->host = Unescape(host);
    for (char& c : server->host)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return true;
}

} // namespace SmbWorkerProtocol
