/*
 * Builds the splash window and ends it once, at the timer or at a press on the picture, whichever
 * comes first. Both ways lead to SplashTimerTimer, where m_done lets only the first call through.
 * MainWindow has to be set before then, or no window is brought forward. Closing deletes the
 * object, and the destructor clears the global pointer to it.
 */
#include "TSplashScnForm.h"

#include "AppWindows.h"
#include "Artwork.h"

#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>

TSplashScnForm::TSplashScnForm(int delayMs, QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("SplashScnForm"));
    // The object must therefore be created with new.
    setAttribute(Qt::WA_DeleteOnClose);
    // The splash is never the window whose closing ends the program.
    setAttribute(Qt::WA_QuitOnClose, false);
    setFixedSize(320, 260);
    // Needs the fixed size set above: on a 1920 by 1080 screen at the origin, the top left corner
    // comes to 800, 410.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setLineWidth(2);
    Panel1->setGeometry(0, 0, 320, 260);
    QuillmarshImage = new QLabel(Panel1);
    QuillmarshImage->setObjectName(QStringLiteral("QuillmarshImage"));
    QuillmarshImage->setAccessibleName(QStringLiteral("Product picture"));
    QuillmarshImage->setGeometry(2, 2, 316, 256);
    QuillmarshImage->setPixmap(Artwork::ProductPicture(QSize(316, 256), Artwork::ScreenRatio()));
    QuillmarshImage->setScaledContents(true);
    QuillmarshImage->installEventFilter(this);
    SplashTimer = new QTimer(this);
    SplashTimer->setObjectName(QStringLiteral("SplashTimer"));
    SplashTimer->setSingleShot(true);
    SplashTimer->setInterval(delayMs);
    connect(SplashTimer, &QTimer::timeout, this, &TSplashScnForm::SplashTimerTimer);
    // The delay counts from construction, not from the moment the splash is shown.
    SplashTimer->start();
}

TSplashScnForm::~TSplashScnForm()
{
    // Another splash's pointer is left alone.
    if (SplashScnForm == this)
        SplashScnForm = nullptr;
}

bool TSplashScnForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == QuillmarshImage && event->type() == QEvent::MouseButtonPress) {
        SplashTimerTimer();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TSplashScnForm::SplashTimerTimer()
{
    if (m_done)
        return;
    // Set before the signal, so that a slot that ends the splash again returns at once.
    m_done = true;
    SplashTimer->stop();
    emit finished();
    if (MainWindow) {
        MainWindow->show();
        MainWindow->raise();
        MainWindow->activateWindow();
    }
    close();
}
