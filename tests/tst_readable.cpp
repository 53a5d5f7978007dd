// Every window read as a user sees it: no caption, header or label cut at the program's font,
// long locations shown whole on demand, and texts that stay readable in a dark palette.
#include "AppWindows.h"
#include "Artwork.h"
#include "ClientDisplays.h"
#include "ClientTableModel.h"
#include "MainFormFixture.h"
#include "ScriptedShares.h"
#include "TAboutPage.h"
#include "TByTimePage.h"
#include "TClientsPage.h"
#include "TDebugForm.h"
#include "TGraphPage.h"
#include "TLoginDlg.h"
#include "TOKFilterDlg.h"
#include "TOKRightDlg.h"
#include "TSearchForm.h"
#include "TSearchOptionsDlg.h"
#include "TSetiPanel.h"
#include "TSplashScnForm.h"
#include "TextFit.h"

#include <QApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolTip>

using namespace Qt::StringLiterals;

namespace {
// Chooses what Show() opens. Only Page uses the page number that goes with it; the other rows
// carry 0.
enum class Window
{
    Page,
    Search,
    SearchOptions,
    Filter,
    EditClient,
    Login,
    Splash,
    Debug
};

// Services for the search form that touch neither the real network nor the real drives. Messages
// are dropped and dialogs rejected at once, so no modal window can stop the test.
SearchServices ScriptedSearch(std::shared_ptr<ScriptedShares> shares)
{
    SearchServices services;
    services.HostName = [] { return u"seti-box"_s; };
    services.FixedDrives = [] { return QStringList{u"/"_s, u"/home/"_s}; };
    // Moves only the parameter, which is a copy of the pointer; the test class keeps its own and
    // can still hold or release listings.
    services.Network = std::move(shares);
    services.Environment = {[] { return true; }, [] { return QStringList(); }};
    services.ShowMessage = [](QWidget*, const QString&) {};
    services.ExecDialog = [](QDialog*) { return int(QDialog::Rejected); };
    services.SaveOptionsTicked = [] { return false; };
    services.MountPoints = [] { return QSet<QString>(); };
    return services;
}

// WCAG's contrast ratio of two colours: 1 for equal colours, 21 for black on white.
double Contrast(const QColor& a, const QColor& b)
{
    // Relative luminance: each channel is made linear and then weighted, green the most. White
    // gives 1 and black 0, so the ratio below is 1.05 / 0.05 = 21 at most.
    auto luminance = [](const QColor& c) {
        auto channel = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) +
               0.0722 * channel(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    // Taking the larger and the smaller makes the order of the two colours irrelevant.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// setColor() without a colour group sets active, inactive and disabled alike, so a disabled
// control starts from the same ink as an enabled one.
QPalette DarkPalette()
{
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x2d, 0x2d, 0x30));
    dark.setColor(QPalette::WindowText, QColor(0xe6, 0xe6, 0xe6));
    dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    dark.setColor(QPalette::AlternateBase, QColor(0x2a, 0x2a, 0x2a));
    dark.setColor(QPalette::Text, QColor(0xe6, 0xe6, 0xe6));
    dark.setColor(QPalette::Button, QColor(0x3c, 0x3c, 0x3f));
    dark.setColor(QPalette::ButtonText, QColor(0xe6, 0xe6, 0xe6));
    dark.setColor(QPalette::ToolTipBase, QColor(0x3c, 0x3c, 0x3f));
    dark.setColor(QPalette::ToolTipText, QColor(0xe6, 0xe6, 0xe6));
    dark.setColor(QPalette::Link, QColor(0x3d, 0xae, 0xe9));
    dark.setColor(QPalette::Highlight, QColor(0x26, 0x4f, 0x78));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    dark.setColor(QPalette::Light, QColor(0x50, 0x50, 0x50));
    dark.setColor(QPalette::Midlight, QColor(0x45, 0x45, 0x45));
    dark.setColor(QPalette::Mid, QColor(0x30, 0x30, 0x30));
    dark.setColor(QPalette::Dark, QColor(0x20, 0x20, 0x20));
    dark.setColor(QPalette::Shadow, Qt::black);
    return dark;
}

// The colour a widget's text is drawn on: its own background if it fills one, else that of the
// nearest ancestor that does, else the window's.
QColor BackgroundBehind(const QWidget* widget)
{
    // Stops at the window because a dialog's parent lies in another window and not behind its
    // text. The role is that of the widget found, which may paint with something other than the
    // Window colour.
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (w->autoFillBackground() || w->isWindow())
            return w->palette().color(w->backgroundRole());
    return widget->palette().color(QPalette::Window);
}
} // namespace

// init() builds a fresh main form for every row, Show() opens the window that the row names, and
// cleanup() takes everything down again. One list of windows serves the checks for cut texts, dark
// colours and the keyboard, so a window added there is covered by all three.
class TestReadable : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void everyWindowFitsItsTexts_data();
    void everyWindowFitsItsTexts();
    void longLocationIsElidedAndWholeInTooltip();
    void darkPaletteKeepsTextsReadable_data();
    void darkPaletteKeepsTextsReadable();
    void picturesAreDrawnAtTheScreensScale();
    void keyboardReachesEveryControl_data();
    void keyboardReachesEveryControl();
    void fiftyClientsOnEveryPage_data();
    void fiftyClientsOnEveryPage();

private:
    // Returns a window that stays owned by this class or by one of the global pointers; callers
    // must not delete it.
    QWidget* Show(Window window, int page);
    void AddClients();

    std::unique_ptr<MainFormFixture> fx;
    std::unique_ptr<TMainForm> form;
    // Made once for the whole run and not once per row, so anything held in it lasts until
    // cleanup() releases it.
    std::shared_ptr<ScriptedShares> shares = std::make_shared<ScriptedShares>();
    std::unique_ptr<QWidget> other;
};

void TestReadable::init()
{
    fx = std::make_unique<MainFormFixture>();
    form = fx->MakeForm();
    // The dialog is handed the form and kept in a global pointer. cleanup() destroys the form and
    // only clears this pointer, without a delete of its own.
    OKRightDlg = new TOKRightDlg(form.get());
    form->SaveCheckBox->setChecked(false);
    // With both timers stopped, nothing they drive can change a window while it is being measured.
    // Tests that need figures click RefreshButton instead.
    form->Timer1->stop();
    form->Timer2->stop();
}

void TestReadable::cleanup()
{
    shares->Release();
    other.reset();
    // The search form was built on the main form, so it goes first. Clearing the global keeps the
    // next row from deleting it again.
    if (SearchForm) {
        delete SearchForm;
        SearchForm = nullptr;
    }
    form.reset();
    OKRightDlg = nullptr;
    fx.reset();
    // The application's palette outlives the row, so the dark one must be undone here for the
    // tests that follow.
    QApplication::setPalette(QPalette());
}

// Clients whose figures are as wide as a working client's get: a two-digit progress, hours of
// a long work unit, and thousands of work units; and names longer than their places.
void TestReadable::AddClients()
{
    // Each name goes with the pair of figures at the same index: the time used and the progress.
    // Taken as seconds, 99000 is 27.5 hours, which gives a two-digit hour.
    const char* names[] = {"Alpha", "Workstation-Seven", "Cruncher"};
    const double figures[][2] = {{52000, 0.97}, {1200, 0.05}, {99000, 0.5}};
    for (int i = 0; i < 3; ++i) {
        const QString name = QString::fromLatin1(names[i]);
        form->Clients.AddClientRow(name, fx->MakeClient(name, figures[i][0], figures[i][1]));
    }
    // One that cannot be read: its name shows with a note on the By Time page.
    form->Clients.AddClientRow(u"Unreachable-Workstation"_s, fx->clients.path() + u"/gone/"_s);
    // Starts a sampling pass that goes on after the click returns. SamplerCount is back at 0 once
    // it has finished.
    form->RefreshButton->click();
    QTRY_COMPARE(form->SamplerCount, 0);
    // Rows of the table count from 1, so this is Alpha. The figure is set after the first pass,
    // and the second refresh brings it onto the pages.
    form->Clients.Sample(1)->WorkUnitsSeen = 12345;
    form->RefreshButton->click();
    QTRY_COMPARE(form->SamplerCount, 0);
}

// The main form, the search form and the edit dialog have owners elsewhere and return from inside
// the switch. The other windows are stored in the member other and shown after it.
QWidget* TestReadable::Show(Window window, int page)
{
    switch (window) {
    case Window::Page:
        AddClients();
        // Set before the form is shown, so that its pages are laid out at the smallest size from
        // the start.
        form->resize(form->minimumSize());
        form->PageControl1->setCurrentIndex(page);
        form->show();
        return form.get();
    case Window::Search:
        // Still listing the network: the status bar shows its longest text.
        shares->Hold(u"smb://"_s);
        SearchForm = new TSearchForm(form.get(), ScriptedSearch(shares));
        SearchForm->show();
        return SearchForm;
    case Window::SearchOptions:
        other = std::make_unique<TSearchOptionsDlg>();
        break;
    case Window::Filter:
        other = std::make_unique<TOKFilterDlg>();
        break;
    case Window::EditClient:
        OKRightDlg->show();
        return OKRightDlg;
    case Window::Login:
        other = std::make_unique<TLoginDlg>(u"smb://workstation-seven/seti"_s, 2);
        break;
    case Window::Splash:
        other = std::make_unique<TSplashScnForm>(60000);
        break;
    case Window::Debug:
        other = std::make_unique<TDebugForm>();
        break;
    }
    other->show();
    return other.get();
}

// Also supplies the rows for the palette and keyboard tests. For the first seven rows the number
// is the index of the tab, so the names must follow the order of the tabs.
void TestReadable::everyWindowFitsItsTexts_data()
{
    QTest::addColumn<Window>("window");
    QTest::addColumn<int>("page");
    const char* pages[] = {"SETI Clients", "By Time", "Total Work", "Graph",
                           "History",      "Options", "About"};
    for (int page = 0; page < 7; ++page)
        QTest::newRow(pages[page]) << Window::Page << page;
    QTest::newRow("Search") << Window::Search << 0;
    QTest::newRow("Search options") << Window::SearchOptions << 0;
    QTest::newRow("Filter") << Window::Filter << 0;
    QTest::newRow("Edit client") << Window::EditClient << 0;
    QTest::newRow("Login") << Window::Login << 0;
    QTest::newRow("Splash") << Window::Splash << 0;
    QTest::newRow("Debug") << Window::Debug << 0;
}

// At the window's smallest size, where room is scarcest.
void TestReadable::everyWindowFitsItsTexts()
{
    QFETCH(Window, window);
    QFETCH(int, page);
    QWidget* shown = Show(window, page);
    QVERIFY(QTest::qWaitForWindowExposed(shown));
    // The status text appears only once the listing is under way. Measuring earlier would miss the
    // longest text of this window.
    if (window == Window::Search)
        QTRY_VERIFY(!SearchForm->NetworkStatus->text().isEmpty());
    // minimumSize() is 0 by 0 for a window that sets none; expandedTo() then asks for 1 by 1.
    shown->resize(shown->minimumSize().expandedTo(QSize(1, 1)));
    // Layouts are redone through posted events, so these have to be handled before anything is
    // measured.
    QCoreApplication::processEvents();
    // Collects every cut text before failing, so one run names them all.
    const QStringList cut = TextFit::CutTexts(shown);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u"; "_s)));
}

void TestReadable::longLocationIsElidedAndWholeInTooltip()
{
    const QString deep = fx->MakeClient(
        u"very/deeply/nested/folders/of/a/volunteer/who/keeps/every/client/apart/cruncher"_s, 100,
        0.5);
    form->Clients.AddClientRow(u"Deep"_s, deep);
    form->Clients.AddClientRow(u"Short"_s, fx->MakeClient(u"short"_s, 100, 0.5));
    form->PageControl1->setCurrentIndex(0);
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    form->RefreshButton->click();
    QTRY_COMPARE(form->SamplerCount, 0);
    QTableView* grid = form->findChild<QTableView*>(u"ClientStringGrid"_s);
    QCOMPARE(grid->textElideMode(), Qt::ElideMiddle);
    const int column = ClientTable::LocationColumn;
    // Makes sure the location really is too long for its column; otherwise the tooltip check below
    // would prove nothing.
    QVERIFY(grid->fontMetrics().horizontalAdvance(deep) > grid->columnWidth(column));

    // Sends the event that a resting mouse would cause. visualRect() is in viewport coordinates,
    // so the event goes to the viewport and not to the grid. No tip at all gives an empty text.
    auto tooltipAt = [&](int row) {
        const QRect cell = grid->visualRect(grid->model()->index(row, column));
        QHelpEvent help(QEvent::ToolTip, cell.center(),
                        grid->viewport()->mapToGlobal(cell.center()));
        QCoreApplication::sendEvent(grid->viewport(), &help);
        const QString text = QToolTip::isVisible() ? QToolTip::text() : QString();
        QToolTip::hideText();
        return text;
    };
    QCOMPARE(tooltipAt(0), deep);
    // A location that is shown whole keeps the grid's own hint.
    QCOMPARE(tooltipAt(1), u"Double Click to Edit"_s);
}

void TestReadable::darkPaletteKeepsTextsReadable_data()
{
    everyWindowFitsItsTexts_data();
}

// Every text control's ink against what it is drawn on, with a dark desktop palette.
void TestReadable::darkPaletteKeepsTextsReadable()
{
    QFETCH(Window, window);
    QFETCH(int, page);
    // Set before Show(), so windows made there start with the dark palette. The main form already
    // exists from init() and has to follow the change.
    QApplication::setPalette(DarkPalette());
    QWidget* shown = Show(window, page);
    QVERIFY(QTest::qWaitForWindowExposed(shown));
    QStringList unreadable;
    QList<QWidget*> widgets = shown->findChildren<QWidget*>();
    // findChildren() leaves out the widget it is called on, so the window itself is added.
    widgets << shown;
    for (const QWidget* widget : widgets) {
        // On the main form this leaves out the pages behind the current one; each has a row of its
        // own.
        if (!widget->isVisible())
            continue;
        // Only labels, buttons and group boxes are measured. Edit fields and tables are not
        // covered by this check.
        const bool hasText = qobject_cast<const QLabel*>(widget) ||
                             qobject_cast<const QAbstractButton*>(widget) ||
                             qobject_cast<const QGroupBox*>(widget);
        if (!hasText)
            continue;
        const QColor ink = widget->palette().color(widget->foregroundRole());
        const QColor back = BackgroundBehind(widget);
        // 4.5 is the least contrast WCAG's level AA allows for text of normal size. The palette's
        // own text, e6e6e6 on 2d2d30, reaches about 11.
        if (Contrast(ink, back) < 4.5)
            unreadable << u"%1: %2 on %3"_s.arg(widget->objectName(), ink.name(), back.name());
    }
    QVERIFY2(unreadable.isEmpty(), qPrintable(unreadable.join(u"; "_s)));
}

// On a screen of two device pixels per pixel (this suite also runs with QT_SCALE_FACTOR=2) the
// pictures are drawn at that density, not drawn small and scaled up.
void TestReadable::picturesAreDrawnAtTheScreensScale()
{
    form->Clients.AddClientRow(u"Alpha"_s, fx->MakeClient(u"alpha"_s, 100, 0.5));
    form->PageControl1->setCurrentIndex(0);
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    form->RefreshButton->click();
    QTRY_COMPARE(form->SamplerCount, 0);
    // The factor between the sizes widgets use and the pixels on the screen: 1 normally, 2 when
    // the suite runs with QT_SCALE_FACTOR=2.
    const qreal ratio = form->devicePixelRatioF();

    QTableView* grid = form->findChild<QTableView*>(u"ClientStringGrid"_s);
    const QImage shot = grid->viewport()->grab().toImage();
    QCOMPARE(shot.devicePixelRatio(), ratio);
    const QRect cell = grid->visualRect(grid->model()->index(0, 0));
    // Widget coordinates have to be scaled to find the place in the image. At a ratio of 2 the 16
    // by 16 picture is a square of 32 by 32 pixels there.
    const QImage dish =
        shot.copy(QRect((cell.topLeft() + QPoint(4, 2)) * ratio, QSize(16, 16) * ratio));
    int green = 0;
    // At a ratio of 1 there is nothing finer to find, so the check counts as passed from the
    // start.
    bool finerThanPixels = ratio == 1;
    for (int y = 0; y < dish.height(); ++y) {
        for (int x = 0; x < dish.width(); ++x) {
            const QColor c = dish.pixelColor(x, y);
            green += c.green() > 120 && c.red() < 100 ? 1 : 0;
            // A picture drawn at one pixel and scaled up is made of blocks of one colour.
            const QPoint block(x - x % int(ratio), y - y % int(ratio));
            // Compares each pixel with the top left one of its block. At a ratio of 2, pixel (5,
            // 3) is compared with (4, 2), and a single difference proves finer detail. This relies
            // on a whole-number ratio, since int() drops any fraction.
            finerThanPixels = finerThanPixels || dish.pixel(x, y) != dish.pixel(block);
        }
    }
    QVERIFY(green > 0);
    QVERIFY(finerThanPixels);

    form->PageControl1->setCurrentWidget(form->TabAbout);
    // A pixmap's size counts device pixels, so it must be the label's size times the ratio, and
    // the pixmap must also carry that ratio.
    const QPixmap picture = form->TabAbout->QuillmarshImage->pixmap();
    QCOMPARE(picture.devicePixelRatio(), ratio);
    QCOMPARE(picture.size(), form->TabAbout->QuillmarshImage->size() * ratio);
}

void TestReadable::keyboardReachesEveryControl_data()
{
    everyWindowFitsItsTexts_data();
}

// Tab visits every control a user can use, and each captioned one has a mnemonic of its own in
// its window. OK and Cancel need none: Enter and Escape are theirs.
void TestReadable::keyboardReachesEveryControl()
{
    QFETCH(Window, window);
    QFETCH(int, page);
    QWidget* shown = Show(window, page);
    // Only an active window has a focus widget, and the walk with Tab below starts from it.
    shown->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(shown));

    QList<QWidget*> controls;
    QHash<QChar, QString> mnemonics;
    QStringList missing;
    const QStringList dialogButtons{u"OK"_s, u"Cancel"_s};
    // Takes the letter after the ampersand as the key, in upper case so that "&a" and "&A" count
    // as the same: "&Refresh" gives R. Captions without one are reported unless they are OK or
    // Cancel.
    auto addMnemonic = [&](const QString& caption) {
        const qsizetype at = caption.indexOf(QRegularExpression(u"&[^&]"_s));
        if (at < 0) {
            if (!dialogButtons.contains(caption))
                missing << u"no mnemonic: "_s + caption;
            return;
        }
        const QChar key = caption.at(at + 1).toUpper();
        if (mnemonics.contains(key))
            missing << u"%1 and %2 share %3"_s.arg(mnemonics[key], caption, key);
        mnemonics.insert(key, caption);
    };
    for (QWidget* widget : shown->findChildren<QWidget*>()) {
        // Leaves out what a user cannot focus: hidden and disabled widgets, those without a focus
        // policy, those that pass focus on to a proxy, and the children a tab bar makes for
        // itself.
        if (!widget->isVisible() || !widget->isEnabled() || widget->focusPolicy() == Qt::NoFocus ||
            widget->focusProxy() || qobject_cast<QTabBar*>(widget->parentWidget()))
            continue;
        controls << widget;
        if (const auto* button = qobject_cast<QAbstractButton*>(widget))
            addMnemonic(button->text());
    }
    // The tabs share the window's pool of keys with the buttons, so a clash between a tab and a
    // button is found too.
    for (const QTabBar* tabs : shown->findChildren<QTabBar*>())
        for (int i = 0; i < tabs->count(); ++i)
            addMnemonic(tabs->tabText(i));
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(u"; "_s)));

    // Around the whole window, through every cell of the grid, where Tab moves from cell to
    // cell before it leaves; a radio button stands for its group, where the arrow keys move.
    QSet<QWidget*> reached;
    // Tab goes round for ever, so the 200 steps end the walk when some control cannot be reached.
    // Otherwise it stops as soon as enough widgets have been seen.
    for (int step = 0; step < 200 && reached.size() < controls.size(); ++step) {
        QWidget* focus = QApplication::focusWidget();
        if (!focus)
            break;
        reached << focus;
        // Tab stops at only one radio button of a group, so its siblings count as reached with it.
        if (auto* radio = qobject_cast<QRadioButton*>(focus))
            for (QWidget* sibling : radio->parentWidget()->findChildren<QRadioButton*>())
                reached << sibling;
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    QStringList unreached;
    // The class is named along with the object, which helps where a control has no object name.
    for (QWidget* control : controls)
        if (!reached.contains(control))
            unreached << control->objectName() + u'/' +
                             QString::fromLatin1(control->metaObject()->className());
    QVERIFY2(unreached.isEmpty(), qPrintable(unreached.join(u", "_s)));
}

void TestReadable::fiftyClientsOnEveryPage_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("maximised");
    const char* pages[] = {"SETI Clients", "By Time", "Total Work", "Graph"};
    // Only the four pages that the test's switch handles, each at the form's minimum size and
    // maximised.
    for (int page = 0; page < 4; ++page) {
        QTest::addRow("%s, design size", pages[page]) << page << false;
        QTest::addRow("%s, maximised", pages[page]) << page << true;
    }
}

// Fifty clients with long names and deep locations on four computers: on every page each one is
// there to be reached, a name cut to fit is whole in its hint, and charts keep their width.
void TestReadable::fiftyClientsOnEveryPage()
{
    QFETCH(int, page);
    QFETCH(bool, maximised);
    QStringList names;
    for (int n = 0; n < 50; ++n) {
        // The remainder spreads the clients over four computers. Client 5, for example, is task
        // slot 5 on workstation-1, and its location carries the same two figures.
        const QString computer = u"workstation-%1"_s.arg(n % 4);
        names << u"%1 task slot %2 of the long-named project"_s.arg(computer).arg(n);
        form->Clients.AddClientRow(
            names.last(),
            u"smb://%1/volunteer/computing/projects/seti/slots/%2/"_s.arg(computer).arg(n));
        // The new client's row is n + 1, since rows count from 1. Its figures are filled in by
        // hand and no refresh is run, so the locations need not exist.
        ClientSample& sample = *form->Clients.Sample(n + 1);
        sample.CpuSeconds = 1800 + 60 * n;
        sample.Progress = 0.5;
        sample.SampleState = 2;
        // The fixture's own present time, so that every client has only just changed.
        sample.LastChangeTime = fx->shared->now;
    }
    form->resize(form->minimumSize());
    form->PageControl1->setCurrentIndex(page);
    if (maximised)
        form->showMaximized();
    else
        form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    QCoreApplication::processEvents();
    QStringList unreachable;
    // Scrolls no further than needed and then looks at the widget in viewport coordinates. It is
    // enough that some part of it is in view.
    const auto reach = [&](QScrollArea* scroll, QWidget* widget, const QString& name) {
        scroll->ensureWidgetVisible(widget, 0, 0);
        const QRect shown(widget->mapTo(scroll->viewport(), QPoint()), widget->size());
        if (!widget->isVisible() || !scroll->viewport()->rect().intersects(shown))
            unreachable << name;
    };
    // A name may be cut on the page only if the hint gives it in full; one of the two must equal
    // the whole name.
    const auto wholeOrHinted = [&](const QString& shown, const QString& hint, const QString& name) {
        if (shown != name && hint != name)
            unreachable << u"cut without its hint: "_s + shown;
    };
    // The table counts rows from 1, while the names and the grid's model count from 0; hence row -
    // 1 for both.
    for (int row = 1; row <= 50; ++row) {
        const QString& name = names[row - 1];
        ClientDisplays* displays = ClientDisplays::Of(*form->Clients.Sample(row));
        switch (page) {
        case 0: {
            QTableView* grid = form->TabSetiClients->ClientStringGrid;
            const QModelIndex cell = grid->model()->index(row - 1, ClientTable::NameColumn);
            grid->scrollTo(cell);
            if (!grid->viewport()->rect().intersects(grid->visualRect(cell)))
                unreachable << name;
            // With clients on several computers, the column that tells them apart has to be
            // showing.
            QVERIFY(!grid->isColumnHidden(ClientTableModel::ComputerColumn));
            break;
        }
        case 1:
            reach(form->TabPageOne->byHourScroll, displays->NameLabel, name);
            wholeOrHinted(displays->NameLabel->text(), displays->NameLabel->toolTip(), name);
            // The accessible name must be the whole name even where the label shows it cut, since
            // a screen reader gets no help from a tooltip's place.
            QCOMPARE(displays->NameLabel->accessibleName(), name);
            break;
        case 2:
            // Nothing is scrolled on this page: all fifty panels must be visible at once, each at
            // least one pixel wide. The pointer is tested first because the panel may not have
            // been made.
            if (!displays->TotalPanel || !displays->TotalPanel->isVisible() ||
                displays->TotalPanel->width() < 1)
                unreachable << name;
            else if (!displays->TotalPanel->toolTip().startsWith(u"Client: "_s + name + u"  "_s))
                unreachable << u"no hint: "_s + name;
            break;
        case 3: {
            // A chart is made once it comes into view.
            const QRect place = form->TabGraph->ChartPlace(*form->Clients.Sample(row));
            // Centres on the place kept for the chart, with half its height as the margin, so the
            // place comes into view from top to bottom where the viewport allows it.
            form->TabGraph->GraphScroll->ensureVisible(place.center().x(), place.center().y(), 0,
                                                       place.height() / 2);
            // Looked up only after scrolling, since the box may not exist before. If it is still
            // missing, the break skips the checks that would use it.
            if (!displays->GraphBox) {
                unreachable << name;
                break;
            }
            reach(form->TabGraph->GraphScroll, displays->GraphBox, name);
            wholeOrHinted(displays->GraphBox->title(), displays->GraphBox->toolTip(), name);
            if (displays->GraphBox->width() < TGraphPage::MinChartStep - 5)
                unreachable << u"narrow chart: "_s + name;
            break;
        }
        }
    }
    // Everything found on the way is gathered first, so a failure lists every client concerned and
    // not just the first.
    QVERIFY2(unreachable.isEmpty(), qPrintable(unreachable.join(u"; "_s)));
}

QTEST_MAIN(TestReadable)
#include "tst_readable.moc"
