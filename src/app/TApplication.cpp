#include "TApplication.h"

#include "CommandLine.h"

#include <QDir>
#include <QIcon>
#include <QMessageBox>

#include <exception>

TApplication::TApplication(int& argc, char** argv)
    : QApplication(argc, argv), ShowError(&TApplication::ShowErrorBox)
{
    CommandLine::SetIdentity(*this);
    // The desktop matches the windows to the installed launcher by this name, and shows the
    // launcher's icon for them.
    setDesktopFileName(QStringLiteral("org.quillmarsh.Vantorel"));
}

void TApplication::UseWindowIcon()
{
    // The icon theme's copy wins over the built-in one, as the user may have a theme of their
    // own.
    QIcon icon = QIcon::fromTheme(QStringLiteral("org.quillmarsh.Vantorel"));
    if (icon.isNull()) {
        const QDir icons(QStringLiteral(":/icons"));
        for (const QString& file : icons.entryList(QDir::Files))
            icon.addFile(icons.filePath(file));
    }
    setWindowIcon(icon);
}

void TApplication::ShowErrorBox(const QString& text)
{
    QMessageBox::critical(activeWindow(), QStringLiteral("Vantorel"), text, QMessageBox::Ok);
}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        ShowError(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        ShowError(QStringLiteral("An unknown error occurred."));
    }
    return false;
}
