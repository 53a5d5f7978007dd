/*
 * Shows the clients' overall state in the system tray, as a green or red dish with a summary in
 * its tool tip. Show is meant to be called again with each new summary and passes on only what
 * changed. The menu and clicks on the icon do nothing themselves: they emit signals, and whoever
 * listens acts on them.
 */
#include "ClientTrayIcon.h"

#include "Artwork.h"
#include "ClientAlerts.h"

#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QSystemTrayIcon>

using namespace Qt::StringLiterals;

namespace {
QIcon DishIcon(const QColor& color)
{
    QIcon icon;
    // Each size is drawn afresh, so that the tray can pick one near its own without scaling a
    // picture up or down.
    for (const int size : {16, 22, 24, 32, 48}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        Artwork::DrawDish(p, QRectF(0, 0, size, size), color);
        // The painter must be finished with the pixmap before the icon takes a copy of it.
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}
} // namespace

ClientTrayIcon::ClientTrayIcon(QObject* parent)
    : QObject(parent), Icon(new QSystemTrayIcon(this)), Menu(new QMenu)
{
    Icon->setObjectName(u"TrayIcon"_s);
    Menu->setObjectName(u"TrayMenu"_s);
    ShowAction = Menu->addAction(u"&Show"_s, this, &ClientTrayIcon::showRequested);
    ShowAction->setObjectName(u"TrayShowAction"_s);
    ReSampleAction = Menu->addAction(u"&ReSample"_s, this, &ClientTrayIcon::resampleRequested);
    ReSampleAction->setObjectName(u"TrayReSampleAction"_s);
    Menu->addSeparator();
    ExitAction = Menu->addAction(u"E&xit"_s, this, &ClientTrayIcon::exitRequested);
    ExitAction->setObjectName(u"TrayExitAction"_s);
    Icon->setContextMenu(Menu);
    connect(Icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason why) {
        // Other reasons are ignored here; a right click, for one, opens the context menu by
        // itself.
        if (why == QSystemTrayIcon::Trigger || why == QSystemTrayIcon::DoubleClick)
            emit showRequested();
    });
}

// The menu has no parent widget to take it along.
ClientTrayIcon::~ClientTrayIcon()
{
    // The actions belong to the menu and go with it.
    delete Menu;
}

bool ClientTrayIcon::TrayAvailable()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void ClientTrayIcon::Show(const ClientsSummary& summary, double workUnitsPerHour)
{
    const bool well = summary.AllWell();
    // The pictures are drawn only when they change: the tray host redraws on every new one.
    if (!m_pictured || well != m_well) {
        Icon->setIcon(DishIcon(well ? QColor(20, 170, 40) : QColor(210, 30, 30)));
        // Makes the first call draw a picture whatever m_well holds; from then on only a change
        // between well and not well does.
        m_pictured = true;
    }
    m_well = well;
    const QString hint = u"Vantorel\n"_s + summary.Hint(workUnitsPerHour);
    // Compared first for the same reason as the picture: an unchanged hint is not sent to the tray
    // again.
    if (Icon->toolTip() != hint)
        Icon->setToolTip(hint);
    // Shown once a tray is there to hold it; one may start after the program.
    if (!Icon->isVisible() && TrayAvailable())
        Icon->show();
}

QString ClientTrayIcon::Hint() const
{
    // Read back from the icon, so it is the text last set by Show, and empty before that.
    return Icon->toolTip();
}
