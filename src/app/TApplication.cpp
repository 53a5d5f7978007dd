#include "TApplication.h"

#include "CommandLine.h"

#include <QMessageBox>

#include <exception>

TApplication::TApplication(int& argc, char** argv)
    : QApplication(argc, argv), ShowError(&TApplication::ShowErrorBox)
{
    CommandLine::SetIdentity(*this);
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
