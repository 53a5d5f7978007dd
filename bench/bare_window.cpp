// The floor of start-up: a bare Qt Widgets window (a main window holding one label), started and
// timed as the program is.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Bare Qt window"));
    window.setCentralWidget(new QLabel(QStringLiteral("Bare Qt window"), &window));
    window.resize(540, 320);
    window.show();
    return app.exec();
}
