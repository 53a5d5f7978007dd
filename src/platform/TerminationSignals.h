#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP into a Qt signal on the main thread, so that a kill, Ctrl+C
// or the end of the desktop session closes the program through its normal shutdown. Create one
// on the main thread; while it lives, those signals no longer end the process directly.
class TerminationSignals : public QObject
{
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

signals:
    void terminationRequested(int signalNumber);

private:
    void ReadSignal();
    QSocketNotifier* m_notifier = nullptr;
};
