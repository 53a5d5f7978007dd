#pragma once

class TSplashScnForm;
class TMainForm;
class TOKRightDlg;
class TSearchForm;
class TOKFilterDlg;
class TSearchOptionsDlg;
class TDebugForm;

// The program's windows, created once at start in this order and kept for its whole run.
// Main thread only. The splash screen's reference is cleared when it closes.
extern TSplashScnForm* SplashScnForm;
extern TMainForm* MainForm;
extern TOKRightDlg* OKRightDlg;
extern TSearchForm* SearchForm;
extern TOKFilterDlg* OKFilterDlg;
extern TSearchOptionsDlg* SearchOptionsDlg;
extern TDebugForm* DebugForm;

// Has the search window write its diagnostic lines to the debug log window (DebugForm, looked
// up at each line) when the program keeps one; otherwise it writes none.
void ConnectSearchToDebugLog(TSearchForm& search);
