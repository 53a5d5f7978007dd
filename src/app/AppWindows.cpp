/*
 * Holds the program-wide window pointers, null until set, and routes the search window's
 * diagnostic lines to the debug log.
 */
#include "AppWindows.h"

#include "DebugSwitch.h"
#include "TDebugForm.h"
#include "TSearchForm.h"

TSplashScnForm* SplashScnForm = nullptr;
TMainForm* MainForm = nullptr;
TOKRightDlg* OKRightDlg = nullptr;
TSearchForm* SearchForm = nullptr;
TOKFilterDlg* OKFilterDlg = nullptr;
TSearchOptionsDlg* SearchOptionsDlg = nullptr;
TDebugForm* DebugForm = nullptr;

void ConnectSearchToDebugLog(TSearchForm& search)
{
    // With the switch off, neither service is set here, so no log line is handed on.
    if (!DebugSwitch)
        return;
    search.Services.DebugLine = [](const QString& line) {
        if (DebugForm)
            DebugForm->AppendLine(line);
    };
    search.Services.DebugClear = [] {
        if (DebugForm)
            DebugForm->Clear();
    };
}
