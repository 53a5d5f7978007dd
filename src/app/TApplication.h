#pragma once

#include <QApplication>

#include <functional>

// The application object. Any exception that escapes an event handler ends up here: its text is
// shown in a message box and the event loop goes on.
class TApplication : public QApplication
{
    Q_OBJECT
public:
    TApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // Shows an error's text; replaceable so that tests need no real message box.
    std::function<void(const QString& text)> ShowError;

    static void ShowErrorBox(const QString& text);

    // Gives the windows their icon: the icon theme's where a theme has it, else the built-in
    // one. Finding and sending it costs each shown window a copy of every size, so the program
    // does it once, after its main window's first paint.
    void UseWindowIcon();
};
