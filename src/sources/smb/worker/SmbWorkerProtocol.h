#pragma once

// What the program and its SMB worker processes say to each other over their socket. Plain
// C++ without Qt: the worker links only this and the SMB client library.
//
// Every message is a frame: a 32-bit length of what follows, a command byte, a 32-bit request
// id, then the command's fields (integers little-endian, byte strings as a 32-bit length and
// the bytes). The worker speaks first, with Hello and its protocol version; the program then
// sends Setup once, and after that one request at a time, each answered by one Reply with the
// request's id.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace SmbWorkerProtocol {

constexpr std::uint32_t Version = 1;
// A reply never needs more: a state file is capped far below, and a directory of a hundred
// thousand entries fits.
constexpr std::uint32_t MaxFrameBytes = 64u << 20;
// The descriptor of the socket in the worker.
constexpr int WorkerSocket = 3;

enum class Command : std::uint8_t
{
    Hello = 1, // worker: u32 version
    Setup = 2, // program: host, u16 port, u8 browse, u32 timeout ms, user, password, workgroup
    List = 3,  // program: url. Reply: i32 errno, u64 device, u64 inode of the directory,
               // u32 count, then per entry u32 type and name
    Stat = 4,  // program: url. Reply: i32 errno, u32 mode, u64 size
    Read = 5,  // program: url, u64 max bytes. Reply: i32 errno, u8 too large, data
    Reply = 6
};

// Builds one frame.
class FrameWriter
{
public:
    FrameWriter(Command command, std::uint32_t id);
    FrameWriter& U8(std::uint8_t value);
    FrameWriter& U16(std::uint16_t value);
    FrameWriter& U32(std::uint32_t value);
    FrameWriter& U64(std::uint64_t value);
    FrameWriter& Bytes(std::string_view bytes);
    // The whole frame, length first.
    const std::string& Finish();

private:
    std::string m_bytes;
};

// Reads the fields of one frame's payload (what follows its length). Every read past the end
// fails and leaves the reader failed.
class FrameReader
{
public:
    explicit FrameReader(std::string_view payload);
    Command command() const { return m_command; }
    std::uint32_t id() const { return m_id; }
    bool U8(std::uint8_t* value);
    bool U16(std::uint16_t* value);
    bool U32(std::uint32_t* value);
    bool U64(std::uint64_t* value);
    bool I32(std::int32_t* value);
    bool Bytes(std::string* bytes);
    bool ok() const { return m_ok; }

private:
    bool Take(void* out, std::size_t size);
    template <typename Integer> bool Little(Integer* value);
    std::string_view m_rest;
    Command m_command = Command::Reply;
    std::uint32_t m_id = 0;
    bool m_ok = true;
};

// Writes all of a frame to a stream socket; false when the peer is gone.
bool SendAll(int fd, const std::string& bytes);

// Reads one frame's payload. With a deadline, gives up when it passes; without, waits as long
// as it takes. False on a closed socket, a timeout, or a frame too large.
using Deadline = std::chrono::steady_clock::time_point;
bool ReceiveFrame(int fd, std::string* payload, const Deadline* deadline = nullptr);

// The server an smb:// URL names, split as the SMB client library splits it: options after the
// last '?' are dropped, user information up to an '@' before the first '/' is skipped, the host
// ends at the first '/' and the port follows a ':' in it. The host is percent-decoded and
// lower-cased; port 0 when none is given. False when the text is no smb:// URL.
struct ServerAddress
{
    std::string host;
    std::uint16_t port = 0;
    bool operator==(const ServerAddress& other) const
    {
        return host == other.host && port == other.port;
    }
};
bool ServerOfUrl(std::string_view url, ServerAddress* server);

// Percent-decodes text as the SMB client library does: "%" and two hexadecimal digits are one
// byte; anything else is kept as it is.
std::string Unescape(std::string_view text);

} // namespace SmbWorkerProtocol
