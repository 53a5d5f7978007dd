#pragma once

#include <QObject>
#include <QString>

class QAction;
class QMenu;
class QSystemTrayIcon;
struct ClientsSummary;

// The program's icon in the desktop's tray: a green dish while every client is well, a red one
// while any stalls or fails. Its hint counts the clients by condition and gives the total WU/hour;
// its menu shows the window, resamples and exits.
class ClientTrayIcon : public QObject
{
    Q_OBJECT
public:
    explicit ClientTrayIcon(QObject* parent = nullptr);
    ~ClientTrayIcon() override;

    void Show(const ClientsSummary& summary, double workUnitsPerHour);
    bool IsWell() const { return m_well; }
    QString Hint() const;
    static bool TrayAvailable();

    QSystemTrayIcon* Icon;
    QMenu* Menu;
    QAction* ShowAction;
    QAction* ReSampleAction;
    QAction* ExitAction;

signals:
    void showRequested();
    void resampleRequested();
    void exitRequested();

private:
    bool m_well = true;
    bool m_pictured = false;
};
