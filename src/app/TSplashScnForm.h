#pragma once

#include <QWidget>

class QFrame;
class QLabel;
class QTimer;

// The splash screen: the product picture, on top and centred, until its timer fires or the
// picture is clicked; then it closes, frees itself and brings the main window to the front.
class TSplashScnForm : public QWidget
{
    Q_OBJECT
public:
    // delayMs: how long the splash stays up (5000 ms in the program).
    explicit TSplashScnForm(int delayMs = 5000, QWidget* parent = nullptr);
    ~TSplashScnForm() override;

    QFrame* Panel1;
    QLabel* QuillmarshImage;
    QTimer* SplashTimer;

    // Shown and brought to the front when the splash ends.
    QWidget* MainWindow = nullptr;

    void SplashTimerTimer();

signals:
    void finished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool m_done = false;
};
