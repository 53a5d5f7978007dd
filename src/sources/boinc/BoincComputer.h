#pragma once

#include "BoincComputers.h"

#include "BoincConnection.h"

#include <QHash>
#include <QSet>

#include <atomic>
#include <condition_variable>
#include <mutex>

// What the program keeps of each BOINC computer it reads, shared by the files of
// BoincComputers: not for its users.
struct BoincComputers::Computer
{
    explicit Computer(const BoincSlot& slot)
        : connection(slot.host, slot.port), name(slot.Computer())
    {
    }
    std::mutex mutex; // one request at a time on the connection
    BoincConnection connection;
    const QString name;
    std::optional<std::vector<BoincTask>> tasks; // none when the last request failed
    QHash<QString, QString> applications;        // of each work unit, as far as known
    QHash<QString, QString> projectNames;        // by master URL
    std::chrono::steady_clock::time_point projectsFetched;
    // Of the last reading: the tasks not yet ended, and the client's status and when asked.
    QSet<QString> openTasks;
    std::optional<BoincStatus> status;
    std::chrono::steady_clock::time_point statusFetched;
    QString failure; // why, when known
    std::chrono::steady_clock::time_point fetched;
    bool asked = false;

    // The password, apart from the connection: the user's answer comes while a request may
    // hold the connection for seconds.
    enum class Password
    {
        None,    // none given; the client has not refused us, or may be asked
        Asking,  // the user is being asked
        Given,   // given by the user or the keyring
        Refused, // the user gave none, or a wrong one: asked again only on the user's request
    };
    std::mutex passwordMutex;
    std::condition_variable passwordChanged; // an answer came, or the user may be asked again
    Password password = Password::None;
    GivenPassword given;
    bool wrong = false;                // Refused because the client refused the user's password
    std::atomic<bool> answered{false}; // an answer came: the next reading asks afresh
};
