#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>
#include <vector>

// One task in progress on a BOINC client, as its GUI RPC port tells it (get_results).
struct BoincTask
{
    int slot = -1;
    QString name; // the result's name; a new one in a slot is a new work unit
    QString workUnit;
    QString application; // as its project names it to users; empty when not known
    QString projectUrl;
    double fractionDone = 0;
    double currentCpuTime = 0;
    double reportDeadline = 0; // Unix seconds
};

// Readers of the BOINC client's replies. A reply is the text before its ending byte 0x03; one
// that is larger than MaxBytes, not well-formed XML, or not the answer asked for is no answer.
namespace BoincReply {
constexpr qsizetype MaxBytes = 4 * 1024 * 1024;

// The tasks of a get_results reply, each with the slot it runs in.
std::optional<std::vector<BoincTask>> Results(const QByteArray& reply);
// The application of each work unit of a get_state reply, by work unit name: the name its
// project gives users, else its own.
std::optional<QHash<QString, QString>> Applications(const QByteArray& reply);
// The nonce of an <auth1/> reply.
std::optional<QByteArray> Nonce(const QByteArray& reply);
// Whether an <auth2> reply grants access (<authorized/>); nullopt when it says neither.
std::optional<bool> Authorized(const QByteArray& reply);
// Whether a reply refuses a request for want of authentication.
bool Unauthorized(const QByteArray& reply);
} // namespace BoincReply
