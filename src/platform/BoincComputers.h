#pragma once

#include "TextFileReader.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// A task slot of a BOINC client reached over its GUI RPC port: boinc://HOST[:PORT]/slot/N/.
struct BoincSlot
{
    static constexpr quint16 DefaultPort = 31416;
    QString host;
    quint16 port = DefaultPort;
    int slot = 0;

    // The slot a location names, with any file name after its final '/'; nullopt when the
    // location is not of that shape.
    static std::optional<BoincSlot> Of(const QString& location);
    // "boinc://HOST:PORT/slot/N/".
    QString Location() const;
    QString Computer() const { return host + u':' + QString::number(port); }
};

// The BOINC clients the program reads: one connection per computer, shared by all its slots'
// samplers and reused from pass to pass. A reading of a slot is made to look like the slot's own
// boinc_task_state.xml, so that the sampler reads it as it reads a slot's folder; a slot without
// a task has no such file. Safe to call from any thread; a silent computer holds up only the
// readings of its own slots.
class BoincComputers
{
public:
    // The password of a client, empty when none is known (a client on this computer answers
    // readings without one).
    using PasswordSource = std::function<QByteArray(const QString& host, quint16 port)>;

    explicit BoincComputers(PasswordSource password = nullptr);

    // The password of this computer's own BOINC client, for a host that names this computer:
    // the first line of gui_rpc_auth.cfg in the first of dataDirs that holds one the user may
    // read. Nothing for any other host. The password is never logged or shown.
    static PasswordSource ThisComputersPassword(QStringList dataDirs = {
                                                    QStringLiteral("/var/lib/boinc-client"),
                                                    QStringLiteral("/var/lib/boinc")});
    ~BoincComputers();

    // Reads "…/slot/N/boinc_task_state.xml" of a boinc:// location; any other file is missing.
    FileReadResult ReadFile(const QString& path);

    static constexpr std::chrono::milliseconds Timeout{10000};
    // Readings of one computer's slots within this time share one request.
    static constexpr std::chrono::milliseconds Fresh{1500};

private:
    struct Computer;
    std::shared_ptr<Computer> ComputerOf(const BoincSlot& slot);
    std::optional<QByteArray> Results(Computer& computer, const BoincSlot& slot);

    PasswordSource m_password;
    std::mutex m_mutex;
    QHash<QString, std::shared_ptr<Computer>> m_computers;
};
