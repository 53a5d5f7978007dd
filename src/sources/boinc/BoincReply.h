#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>
#include <vector>

// One task a BOINC client holds, as its GUI RPC port tells it (get_results). A figure the reply
// gave in a form no working client writes (not a number, infinite, a slot past any real one) is
// left at its default: one damaged task must not cost the others their readings.
struct BoincTask
{
    // The result's state as the client keeps it.
    enum State
    {
        New = 0,
        Downloading = 1,
        Downloaded = 2, // ready to run, running or suspended
        ComputeError = 3,
        Uploading = 4,
        Uploaded = 5,
        Aborted = 6,
        UploadFailed = 7
    };
    // The state of its process, while it has one.
    static constexpr int NoProcess = -1;
    static constexpr int ProcessUninitialized = 0;
    static constexpr int ProcessExecuting = 1;
    static constexpr int ProcessSuspended = 9;
    static constexpr int SchedulerPreempted = 1;
    static constexpr int SchedulerScheduled = 2;

    int slot = -1; // -1 while it has no slot
    QString name;  // the result's name: with the project, what tells one task from another
    QString workUnit;
    QString application; // as its project names it to users; empty when not known
    QString projectUrl;
    int state = Downloaded;
    int activeTaskState = NoProcess;
    int schedulerState = 0;
    int exitStatus = 0;
    bool readyToReport = false;
    bool suspendedViaGui = false;
    bool projectSuspendedViaGui = false;
    double fractionDone = 0;
    double currentCpuTime = 0;
    double elapsedTime = 0;  // run time of the process, while it has one
    double finalCpuTime = 0; // once it has ended
    double finalElapsedTime = 0;
    double estimatedRemaining = 0; // the client's estimate of the CPU seconds still to go
    double reportDeadline = 0;     // Unix seconds
    double receivedTime = 0;
    double completedTime = 0; // Unix seconds; 0 while it has not ended
};

// A task the client reported to its project in the last hour (get_old_results).
struct BoincOldResult
{
    QString projectUrl;
    QString name;
    QString application;
    int exitStatus = 0;
    double elapsedTime = 0;
    double cpuTime = 0;
    double completedTime = 0; // Unix seconds
};

// What the client says of itself (get_cc_status).
struct BoincStatus
{
    unsigned taskSuspendReason = 0; // a mask of BoincSuspendReason's bits; 0 while computing
    unsigned networkSuspendReason = 0;
    int taskMode = 0; // 1 always, 2 as the preferences say, 3 never
};

// A project the client is attached to (get_project_status).
struct BoincProject
{
    QString url;
    QString name;
    bool suspendedViaGui = false;
};

// What tells one task from every other: its project's address and its name, whatever slot it
// runs in.
inline QString BoincTaskKey(const QString& projectUrl, const QString& name)
{
    return projectUrl + u'\n' + name;
}

// Readers of the BOINC client's replies. A reply is the text before its ending byte 0x03; one
// that is larger than MaxBytes, not well-formed XML, or not the answer asked for is no answer.
namespace BoincReply {
constexpr qsizetype MaxBytes = 4 * 1024 * 1024;

// Every task of a get_results reply; those running hold the slot they run in.
std::optional<std::vector<BoincTask>> Results(const QByteArray& reply);
// The same, always through the full XML reader; Results gives the same answer faster for the
// replies real clients send.
std::optional<std::vector<BoincTask>> ResultsThroughXml(const QByteArray& reply);
// The tasks of a get_old_results reply.
std::optional<std::vector<BoincOldResult>> OldResults(const QByteArray& reply);
std::optional<BoincStatus> Status(const QByteArray& reply);
std::optional<std::vector<BoincProject>> Projects(const QByteArray& reply);
// The application of each work unit of a get_state reply, by work unit name: the name its
// project gives users, else its own.
std::optional<QHash<QString, QString>> Applications(const QByteArray& reply);
// The nonce of an <auth1/> reply.
std::optional<QByteArray> Nonce(const QByteArray& reply);
// Whether an <auth2> reply grants access (<authorized/>); nullopt when it says neither.
std::optional<bool> Authorized(const QByteArray& reply);
// Whether a reply refuses a request for want of authentication.
bool Unauthorized(const QByteArray& reply);
// The computer's own name (domain_name) in a get_host_info reply; empty when it gives none.
std::optional<QString> HostName(const QByteArray& reply);
} // namespace BoincReply
