#pragma once

#include <QObject>
#include <QString>

// The desktop's notification service (org.freedesktop.Notifications on the session bus).
// Every call is asynchronous: a bus or a service that is slow or gone never holds up the window.
// Main thread only.
class DesktopNotifications : public QObject
{
    Q_OBJECT
public:
    explicit DesktopNotifications(QObject* parent = nullptr);

    // Asks whether a notification service runs; IsAvailable() tells.
    void Probe();
    bool IsAvailable() const { return m_available; }

    // Shows a notification; one that cannot be shown is dropped.
    void Show(const QString& summary, const QString& body);

    static constexpr const char* Service = "org.freedesktop.Notifications";

signals:
    void availabilityChanged(bool available);

private:
    void SetAvailable(bool available);
    void AskCapabilities();
    bool m_available = false;
    bool m_bodyMarkup = true; // until the server says
};
