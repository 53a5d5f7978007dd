#include "AppWindows.h"

TSplashScnForm* SplashScnForm = nullptr;
TMainForm* MainForm = nullptr;
TOKRightDlg* OKRightDlg = nullptr;
TSearchForm* SearchForm = nullptr;
TOKFilterDlg* OKFilterDlg = nullptr;
TSearchOptionsDlg* SearchOptionsDlg = nullptr;
TDebugForm* DebugForm = nullptr;
