#include "AfterFirstPaint.h"
#include "AppWindows.h"
#include "CommandLine.h"
#include "DebugSwitch.h"
#include "DisplayConnection.h"
#include "ProcessMemory.h"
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
#include <QTimer>

#include <cstdio>

#include <exception>

namespace {
void PrintLine(const QString& text)
{
    std::fprintf(stderr, "%s\n", qPrintable(text));
}

// Without a window, whatever the program would say in a box goes to standard error: nobody
// could answer a box.
MainFormServices ServicesFor(bool noWindow)
{
    MainFormServices services = MainFormServices::Real();
    if (noWindow)
        services.ShowMessage = [](QWidget*, const QString& text) { PrintLine(text); };
    else
        services.StartSampling = &AfterFirstPaint;
    return services;
}

void CreateWindows(bool noWindow)
{
    MainForm = new TMainForm(ServicesFor(noWindow));
    // The dialogs are windows of their own, hidden until asked for: the main window need not
    // wait for them.
    if (!noWindow)
        MainForm->show();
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
    // The program ends when its main window has closed, never because no window shows: kept in
    // the tray, a message box closing would otherwise end it.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    QObject::connect(MainForm, &TMainForm::closed, qApp, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    if (noWindow)
        return;
    // Shown over the main window rather than before it: the splash never holds the window back.
    SplashScnForm = new TSplashScnForm;
    SplashScnForm->MainWindow = MainForm;
    SplashScnForm->show();
}

// Serves the figures where the command line asked. A failure is said from inside the running
// loop: a box shown before it would keep a termination signal from ending the program. Without
// a window it ends the program.
bool ServeAsAsked(const CommandLine::RunChoice& choice)
{
    if (!choice.metrics)
        return true;
    const QString failure = MainForm->ServeMetrics(*choice.metrics);
    if (failure.isEmpty())
        return true;
    if (choice.noWindow) {
        PrintLine(failure);
        return false;
    }
    QTimer::singleShot(0, MainForm,
                       [failure] { MainForm->Services.ShowMessage(MainForm, failure); });
    return true;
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
    KeepFewAllocationArenas();
    if (CommandLine::AsksForInformation(argc, argv))
        return CommandLine::PrintInformation(argc, argv);
    if (CommandLine::AsksForExport(argc, argv))
        return CommandLine::ExportHistory(argc, argv);
    const bool noWindow = CommandLine::AsksForNoWindow(argc, argv);
    if (noWindow)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    else
        PrepareDisplayConnection();
    TApplication app(argc, argv);
    const CommandLine::RunChoice choice = CommandLine::Check(app);
    if (const QString refusal = CommandLine::Refusal(choice); !refusal.isEmpty()) {
        PrintLine(refusal);
        return 1;
    }
    if (noWindow)
        app.ShowError = PrintLine;
    SingleInstance instance(QFileInfo(TRegistry::FileName()).absolutePath());
    if (!instance.Claim()) {
        if (noWindow) {
            PrintLine(QStringLiteral("Vantorel is already running for these settings."));
            return 1;
        }
        // Another copy keeps this user's clients: it is shown instead of a second window that
        // would save over its settings.
        if (!instance.AskRunningToShow()) {
            app.UseWindowIcon();
            QMessageBox::information(nullptr, QStringLiteral("Vantorel"),
                                     QStringLiteral("Vantorel is already running."));
        }
        return 0;
    }
    try {
        CreateWindows(noWindow);
        if (!ServeAsAsked(choice)) {
            DestroyWindows();
            return 1;
        }
        if (!noWindow)
            AfterFirstPaint(MainForm, [&app] { app.UseWindowIcon(); });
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
