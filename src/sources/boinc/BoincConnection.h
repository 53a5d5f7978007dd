#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <optional>

// One connection to a BOINC client's GUI RPC port, kept open between requests and opened again
// after a failure. Blocking, with a deadline on every wait: it is used from sampler threads,
// one request at a time (the caller serialises them).
class BoincConnection
{
public:
    enum class Failure
    {
        None,
        NoAnswer,      // nothing listens, or the host did not answer in time
        WrongPassword, // the client refused the password, or asked for one not given
        BadReply       // cut, oversized or not the reply asked for
    };

    BoincConnection(QString host, quint16 port);
    ~BoincConnection();
    BoincConnection(const BoincConnection&) = delete;
    BoincConnection& operator=(const BoincConnection&) = delete;

    // Sends one request (the element inside <boinc_gui_rpc_request>) and returns its reply.
    // password, when not empty, is used to authenticate a new connection first.
    std::optional<QByteArray> Request(const QByteArray& request, const QByteArray& password,
                                      std::chrono::milliseconds timeout, Failure* failure);
    void Close();
    // Whether a reply of LargeBytes or more came (or was refused as too large) since last asked:
    // the memory it took is then worth giving back to the system once it is freed.
    bool TakeLargeReceived();
    static constexpr qsizetype LargeBytes = 1024 * 1024;

private:
    bool Connect(std::chrono::steady_clock::time_point deadline);
    bool Authenticate(const QByteArray& password, std::chrono::steady_clock::time_point deadline,
                      Failure* failure);
    std::optional<QByteArray> Exchange(const QByteArray& request,
                                       std::chrono::steady_clock::time_point deadline);
    bool DropStrayBytes();
    bool SendAll(const QByteArray& data, std::chrono::steady_clock::time_point deadline);
    std::optional<QByteArray> ReceiveReply(std::chrono::steady_clock::time_point deadline);
    bool Wait(short events, std::chrono::steady_clock::time_point deadline) const;

    QString m_host;
    quint16 m_port;
    int m_fd = -1;
    QByteArray m_pending; // bytes of the reply being received
    bool m_largeReceived = false;
};
