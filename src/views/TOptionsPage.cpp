/*
 * Builds the options page from groups at fixed places, a right-hand column that widens with its
 * captions, and a strip of notification choices beside it. The constructor creates the controls,
 * then PlaceRightColumn() sizes the column, stores where the strip begins in m_stripLeft and
 * passes on to PlaceNotifyChoices(). A resize repeats only that last step, since the rest does not
 * depend on the page's width. The notification choices are read and written as a bit mask in which
 * a line's position is its bit number.
 */
#include "TOptionsPage.h"

#include "ClientAlerts.h"
#include "PageWidgets.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
// No layout manages these labels, so the size is taken from the text here; a later change of text
// would need another adjustSize().
QLabel* PlacedLabel(const QString& name, const QString& text, QWidget* parent, int x, int y)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->adjustSize();
    label->move(x, y);
    return label;
}

// The slider starts at the top of its parent; the caller moves it to its row, which leaves the
// size of 217 by 29 as it is.
QSlider* PlacedSlider(const QString& name, const QString& accessible, QWidget* parent, int max,
                      int tick)
{
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setObjectName(name);
    slider->setAccessibleName(accessible);
    slider->setRange(0, max);
    slider->setTickInterval(tick);
    slider->setTickPosition(QSlider::TicksBelow);
    slider->setGeometry(8, 0, 217, 29);
    return slider;
}
} // namespace

// Each button's id in the group is its position in items, and the index methods rely on that.
// Nothing is selected until SetItemIndex() or the user picks an item.
TRadioGroup::TRadioGroup(const QString& name, const QString& caption, const QStringList& items,
                         QWidget* parent)
    : QWidget(parent), m_box(new QGroupBox(caption, this)), m_group(new QButtonGroup(this))
{
    setObjectName(name);
    auto* layout = new QVBoxLayout(m_box);
    layout->setContentsMargins(6, 2, 6, 2);
    layout->setSpacing(0);
    for (int i = 0; i < items.size(); ++i) {
        auto* button = new QRadioButton(items.at(i), m_box);
        // The id is given explicitly; without it QButtonGroup would hand out negative ids of its
        // own, and ItemIndex() would not return positions.
        m_group->addButton(button, i);
        layout->addWidget(button);
    }
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_box);
    // A change of selection toggles two buttons, the old one off and the new one on. Only the
    // second is passed on, so going from item 0 to item 2 emits clicked once.
    connect(m_group, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked)
            emit clicked();
    });
}

// Returns -1 while no item is selected.
int TRadioGroup::ItemIndex() const
{
    return m_group->checkedId();
}

// An index without a button is ignored and the selection stays. Selecting the item already
// selected toggles nothing, so clicked is not emitted.
void TRadioGroup::SetItemIndex(int index)
{
    if (QAbstractButton* button = m_group->button(index))
        button->setChecked(true);
}

// Null when the index has no button.
QRadioButton* TRadioGroup::Item(int index) const
{
    return qobject_cast<QRadioButton*>(m_group->button(index));
}

TOptionsPage::TOptionsPage(QWidget* parent) : QWidget(parent)
{
    setObjectName(u"TabOptions"_s);
    TimerGroupBox = new QGroupBox(u"Sample Interval"_s, this);
    TimerGroupBox->setObjectName(u"TimerGroupBox"_s);
    TimerGroupBox->setGeometry(8, 8, 233, 121);
    ZeroLabel = PlacedLabel(u"ZeroLabel"_s, u"Often"_s, TimerGroupBox, 11, 16);
    SliderLabel = PlacedLabel(u"SliderLabel"_s, u"Rarely"_s, TimerGroupBox, 194, 16);
    SliderLabel->setAlignment(Qt::AlignRight);
    TimerTrackBar = PlacedSlider(u"TimerTrackBar"_s, u"Sample interval"_s, TimerGroupBox, 300, 20);
    TimerTrackBar->move(8, 28);
    TimerTrackBar->setPageStep(10);
    TimerTrackBar->setToolTip(u"Slide to change the interval time"_s);
    LEDLabel = new QLabel(u"0"_s, TimerGroupBox);
    LEDLabel->setObjectName(u"LEDLabel"_s);
    LEDLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    LEDLabel->setToolTip(u"Time in seconds"_s);
    QFont ledFont = LEDLabel->font();
    // Set in pixels, so that the digits keep fitting the label's fixed height of 40 whatever the
    // screen's font resolution.
    ledFont.setPixelSize(32);
    LEDLabel->setFont(ledFont);
    // Right-aligned so that the number ends just before "Seconds".
    LEDLabel->setGeometry(8, 56, 70, 40);
    Label3 = PlacedLabel(u"Label3"_s, u"Seconds"_s, TimerGroupBox, 80, 72);
    PauseButton = new QPushButton(PauseCaption, TimerGroupBox);
    PauseButton->setObjectName(u"PauseButton"_s);
    PauseButton->setToolTip(u"Click to Pause Timer"_s);
    PauseButton->setGeometry(144, 64, 75, 25);
    OverlapCheckBox = new QCheckBox(u"Warn if samples o&verlap"_s, TimerGroupBox);
    OverlapCheckBox->setObjectName(u"OverlapCheckBox"_s);
    OverlapCheckBox->adjustSize();
    OverlapCheckBox->move(16, 96);

    StallTimeGroupBox = new QGroupBox(u"Time before Client Stall Displayed"_s, this);
    StallTimeGroupBox->setObjectName(u"StallTimeGroupBox"_s);
    StallTimeGroupBox->setGeometry(8, 136, 233, 65);
    Label2 = PlacedLabel(u"Label2"_s, u"Immediately"_s, StallTimeGroupBox, 16, 16);
    StallTimeLabel = new QLabel(u"Long Time"_s, StallTimeGroupBox);
    StallTimeLabel->setObjectName(u"StallTimeLabel"_s);
    StallTimeLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    StallTimeLabel->setGeometry(120, 16, 105, 15);
    StallTrackBar = PlacedSlider(u"StallTrackBar"_s, u"Stall time"_s, StallTimeGroupBox, 30, 2);
    StallTrackBar->move(8, 32);

    SortRadioGroup = new TRadioGroup(
        u"SortRadioGroup"_s, u"Sort Options"_s,
        {u"&No Sort"_s, u"&Alphabetically"_s, u"By Si&ze"_s, u"B&y Computer"_s}, this);
    SortRadioGroup->setToolTip(u"How graphs are sorted"_s);
    TimeRadioGroup = new TRadioGroup(u"TimeRadioGroup"_s, u"Graphs Use"_s,
                                     {u"CPU T&ime"_s, u"Rea&l Time"_s}, this);
    Button1 = new QPushButton(u"Not&e"_s, this);
    Button1->setObjectName(u"Button1"_s);
    GroupBox1 = new QGroupBox(u"Exit Options"_s, this);
    GroupBox1->setObjectName(u"GroupBox1"_s);
    GroupBox1->setToolTip(u"Check to save the current information on exit"_s);
    SaveCheckBox = new QCheckBox(u"&Save options on exit"_s, GroupBox1);
    SaveCheckBox->setObjectName(u"SaveCheckBox"_s);
    SaveCheckBox->setChecked(true);
    // Sized before PlaceRightColumn() runs, which reads this width to find how wide the column
    // must be.
    SaveCheckBox->adjustSize();
    SaveCheckBox->move(8, 24);
    // Must come before PlaceRightColumn(), whose last step places the list, the labels and the
    // button created here.
    BuildNotifyChoices();
    PlaceRightColumn();
    // The box's hint is for the frame; the check box itself shows none.
    SaveCheckBox->installEventFilter(this);
}

// The right-hand column keeps its designed places; it widens, never narrows, when its captions
// need more room than the design gave them.
void TOptionsPage::PlaceRightColumn()
{
    constexpr int Left = 248;
    constexpr int Gap = 7;
    const int timeWidth = std::max(89, TimeRadioGroup->sizeHint().width());
    const int noteWidth = PageWidgets::FittingWidth(Button1, 41);
    const int saveWidth = SaveCheckBox->x() + SaveCheckBox->width() + 8;
    // The widest need wins. The time choices and the note button stand side by side: at 89 and 41
    // they take 89 + 7 + 41 = 137, just the smallest column.
    const int column =
        std::max({137, timeWidth + Gap + noteWidth, saveWidth, SortRadioGroup->sizeHint().width()});
    // The sort choices hold a fourth line, grouping by computer; what follows moves down by it.
    constexpr int Grouping = 17;
    // The sort box is 73 + 17 = 90 high and ends at 98; the time box starts at 88 + 17 = 105,
    // which leaves the same gap of 7 as between columns.
    SortRadioGroup->setGeometry(Left, 8, column, 73 + Grouping);
    TimeRadioGroup->setGeometry(Left, 88 + Grouping, timeWidth, 57);
    // Placed from the column's right edge, so extra column width opens up between the time choices
    // and the button. Both end at 162, as 105 + 57 and 113 + 49.
    Button1->setGeometry(Left + column - noteWidth, 96 + Grouping, noteWidth, 49);
    GroupBox1->setGeometry(Left, 152 + Grouping, column, 49);

    m_stripLeft = Left + column + Gap;
    PlaceNotifyChoices();
}

// The choices of what is told fill the strip right of the column, as wide as their lines need
// and the page allows.
void TOptionsPage::PlaceNotifyChoices()
{
    // The widest line plus the frame on both sides; the list never scrolls sideways, so whatever
    // is wider than the strip is cut off.
    const int need = NotifyListBox->sizeHintForColumn(0) + 2 * NotifyListBox->frameWidth();
    const int room = width() - m_stripLeft - 4;
    // With the strip at 392 and a page 600 wide, room is 204: a need of 150 is granted, one of 260
    // is cut to 204. Before the page has its real size room can be negative, and the full need is
    // used.
    const int stripWidth = room > 0 ? std::min(need, room) : need;
    NotifyLabel->setGeometry(m_stripLeft, 8, stripWidth, NotifyLabel->sizeHint().height());
    const int rows = NotifyListBox->count();
    NotifyListBox->setGeometry(m_stripLeft, 26, stripWidth,
                               rows * NotifyListBox->sizeHintForRow(0) +
                                   2 * NotifyListBox->frameWidth());
    const int noteTop = NotifyListBox->geometry().bottom() + 6;
    // The text wraps, so its height follows from the width just chosen.
    NotifyServiceLabel->setGeometry(m_stripLeft, noteTop, stripWidth,
                                    NotifyServiceLabel->heightForWidth(stripWidth));
    // At the foot of the strip, level with the foot of the exit options.
    const int buttonWidth = std::max(stripWidth, MetricsButton->sizeHint().width());
    // QRect::bottom() is the last row inside the box, hence the + 1. With the box from 169 to 218,
    // the button starts at 218 - 25 = 193 and ends level with it.
    MetricsButton->setGeometry(m_stripLeft, GroupBox1->geometry().bottom() + 1 - 25, buttonWidth,
                               25);
}

void TOptionsPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    PlaceNotifyChoices();
}

void TOptionsPage::BuildNotifyChoices()
{
    NotifyLabel = new QLabel(u"Notify &when:"_s, this);
    NotifyLabel->setObjectName(u"NotifyLabel"_s);
    NotifyListBox = new QListWidget(this);
    NotifyListBox->setObjectName(u"NotifyListBox"_s);
    NotifyListBox->setAccessibleName(u"Notify when"_s);
    NotifyListBox->setToolTip(u"Which changes of the clients are told on the desktop"_s);
    NotifyListBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    NotifyListBox->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    NotifyLabel->setBuddy(NotifyListBox);
    // In the order of AlertKind.
    for (const QString& text :
         {u"Stalled"_s, u"Not readable"_s, u"Not answering"_s, u"Working again"_s, u"WU finished"_s,
          u"Task error"_s, u"Deadline at risk"_s, u"Out of work"_s, u"Suspended"_s,
          u"Password refused"_s}) {
        // Passing the list as parent also appends the item, so the order of the texts fixes the
        // bit of each line.
        auto* item = new QListWidgetItem(text, NotifyListBox);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        item->setCheckState(Qt::Unchecked);
    }
    SetNotifyEvents(DefaultAlertKinds);
    // Connected after the defaults are set, so that filling the list does not announce a change.
    connect(NotifyListBox, &QListWidget::itemChanged, this, [this] { emit notifyEventsChanged(); });
    NotifyServiceLabel = new QLabel(u"No notification service is running."_s, this);
    NotifyServiceLabel->setObjectName(u"NotifyServiceLabel"_s);
    NotifyServiceLabel->setWordWrap(true);
    NotifyServiceLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    NotifyServiceLabel->hide();

    TrayCheckBox = new QCheckBox(u"&Keep in tray when closed"_s, this);
    TrayCheckBox->setObjectName(u"TrayCheckBox"_s);
    TrayCheckBox->setToolTip(u"Closing the window leaves the program running in the tray"_s);
    TrayCheckBox->adjustSize();
    TrayCheckBox->move(16, 206);

    MetricsButton = new QPushButton(u"Serve &Figures\u2026"_s, this);
    MetricsButton->setObjectName(u"MetricsButton"_s);
    MetricsButton->setToolTip(u"Serve every client's figures to Prometheus"_s);
}

unsigned TOptionsPage::NotifyEvents() const
{
    unsigned kinds = 0;
    for (int i = 0; i < NotifyListBox->count(); ++i)
        if (NotifyListBox->item(i)->checkState() == Qt::Checked)
            kinds |= 1u << i;
    return kinds;
}

// Sets every line, so a clear bit unchecks its line; bits beyond the last line are dropped. Each
// line that really changes emits notifyEventsChanged, so one call can emit it several times.
void TOptionsPage::SetNotifyEvents(unsigned kinds)
{
    for (int i = 0; i < NotifyListBox->count(); ++i)
        NotifyListBox->item(i)->setCheckState(kinds & (1u << i) ? Qt::Checked : Qt::Unchecked);
}

// Only shows or hides the label; its place is worked out in PlaceNotifyChoices() either way, so
// nothing moves.
void TOptionsPage::SetNotificationServiceAvailable(bool available)
{
    NotifyServiceLabel->setVisible(!available);
}

// The check mark is left alone, so the choice survives while there is no tray. The hint changes
// along with the state, so the disabled box tells why it cannot be changed.
void TOptionsPage::SetTrayAvailable(bool available)
{
    TrayCheckBox->setEnabled(available);
    TrayCheckBox->setToolTip(available
                                 ? u"Closing the window leaves the program running in the tray"_s
                                 : u"No tray on this desktop: closing the window exits"_s);
}

// Swallows the hint request of SaveCheckBox. Left alone, it would pass from the check box, which
// has no hint, to the surrounding box and show that one's. Other events go on as usual.
bool TOptionsPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == SaveCheckBox && event->type() == QEvent::ToolTip)
        return true;
    return QWidget::eventFilter(watched, event);
}
