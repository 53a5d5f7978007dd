// The floor of idle: what a Qt Widgets window costs that shows nothing but the program's
// interval meter, moved on every half second as the program's own tick moves it. Started and
// measured as the program is.
#include "IntervalMeter.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>
#include <QTimer>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Idle floor"));
    window.setCentralWidget(new QLabel(QStringLiteral("Idle floor"), &window));
    // The program's default: a pass every 30 s, so 60 ticks of half a second.
    int ticks = 0;
    auto* meter = new IntervalMeter([&ticks] { return ticks; }, [] { return 60; });
    // The status bar as the program has it: no size grip, and the meter just as tall.
    window.statusBar()->setSizeGripEnabled(false);
    window.statusBar()->setFixedHeight(19 + 4);
    window.statusBar()->addWidget(meter);
    window.resize(540, 320);
    QTimer tick;
    tick.setInterval(500);
    QObject::connect(&tick, &QTimer::timeout, meter, [&ticks, meter] {
        ticks = ticks == 60 ? 0 : ticks + 1;
        meter->Refresh();
    });
    tick.start();
    window.show();
    return app.exec();
}
