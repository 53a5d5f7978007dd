#include "AppWindows.h"
#include "CommandLine.h"
#include "DebugSwitch.h"
#include "DisplayConnection.h"
#include "SingleInstance.h"
#include "TApplication.h"
#include "TDebugForm.h"
#include "TMainForm.h"
#include "TOKFilterDlg.h"
#include "TOKRightDlg.h"
#include "TRegistry.h"
#include "TSearchForm.h"
#include "TSearchOptionsDlg.h"
#include "TSplashScnForm.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QMessageBox>

#include <exception>

namespace {
void CreateWindows()
{
    SplashScnForm = new TSplashScnForm;
    SplashScnForm->show();
    // Painted at once, before the slower creation of the main window.
    SplashScnForm->repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);

    MainForm = new TMainForm;
    OKRightDlg = new TOKRightDlg(MainForm);
    SearchForm = new TSearchForm(MainForm);
    OKFilterDlg = new TOKFilterDlg(MainForm);
    SearchOptionsDlg = new TSearchOptionsDlg(MainForm);
    SearchForm->FilterDlg = OKFilterDlg;
    SearchForm->OptionsDlg = SearchOptionsDlg;
    SearchForm->Services.Network = MainForm->Services.Network;
    SearchForm->Services.Boinc = MainForm->Services.Boinc;
    SearchForm->Services.SaveOptionsTicked = [] {
        return MainForm && MainForm->SaveCheckBox->isChecked();
    };
    DebugForm = new TDebugForm;
    ConnectSearchToDebugLog(*SearchForm);
    if (SplashScnForm)
        SplashScnForm->MainWindow = MainForm;
    // The program ends when its main window has closed, never because no window shows: kept in
    // the tray, a message box closing would otherwise end it.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    QObject::connect(MainForm, &TMainForm::closed, qApp, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    MainForm->show();
    if (SplashScnForm)
        SplashScnForm->raise();
}

void DestroyWindows()
{
    delete SplashScnForm;
    delete DebugForm;
    DebugForm = nullptr;
    // The dialogs are children of the main window and go with it.
    delete MainForm;
    MainForm = nullptr;
    OKRightDlg = nullptr;
    SearchForm = nullptr;
    OKFilterDlg = nullptr;
    SearchOptionsDlg = nullptr;
}
} // namespace

int main(int argc, char** argv)
{
    if (CommandLine::AsksForInformation(argc, argv))
        return CommandLine::PrintInformation(argc, argv);
    if (CommandLine::AsksForExport(argc, argv))
        return CommandLine::ExportHistory(argc, argv);
    PrepareDisplayConnection();
    TApplication app(argc, argv);
    CommandLine::Check(app);
    SingleInstance instance(QFileInfo(TRegistry::FileName()).absolutePath());
    if (!instance.Claim()) {
        // Another copy keeps this user's clients: it is shown instead of a second window that
        // would save over its settings.
        if (!instance.AskRunningToShow())
            QMessageBox::information(nullptr, QStringLiteral("Vantorel"),
                                     QStringLiteral("Vantorel is already running."));
        return 0;
    }
    try {
        CreateWindows();
        QObject::connect(&instance, &SingleInstance::showRequested, MainForm, [] {
            MainForm->showNormal();
            MainForm->raise();
            MainForm->activateWindow();
        });
        app.exec();
    } catch (const std::exception& error) {
        app.ShowError(QString::fromLocal8Bit(error.what()));
    }
    DestroyWindows();
    return 0;
}
