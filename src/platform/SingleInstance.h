#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;

// One running copy of the program per settings folder: two copies would each save their own
// client list over the other's. The first copy holds a lock on a file named after the folder in
// this user's runtime folder (the system lets go of it when the process ends, however it ends)
// and listens on a socket beside it, which only this user can reach; a later start asks it to
// show its window.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    explicit SingleInstance(const QString& folder, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Takes the lock and starts listening; false when another copy holds the lock.
    bool Claim();
    // Asks the copy that holds the lock to show its window; false when it did not answer.
    bool AskRunningToShow(int timeoutMs = 3000) const;

signals:
    // A later start asked this copy to show its window.
    void showRequested();

private:
    void Answer();

    struct HeldLock;

    QString m_folder;
    QString m_place; // the lock's and the socket's path, less their endings
    std::unique_ptr<HeldLock> m_lock;
    QLocalServer* m_server = nullptr;
};
