/*
 * Shows a list of work units as a table and as a chart of counts per day. SetUnits replaces the
 * list and AddUnits extends it; both set m_today, add new clients to the box, hand the units to
 * the model and then call RefreshChart. RefreshChart also runs when another client is chosen, and
 * counts afresh from the model's units each time. The chosen client filters the chart but not the
 * table.
 */
#include "THistoryPage.h"

#include "WorkUnitChart.h"
#include "WorkUnitModel.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>

#include <algorithm>
#include <map>

using namespace Qt::StringLiterals;

THistoryPage::THistoryPage(QWidget* parent) : QWidget(parent)
{
    setObjectName(u"TabHistory"_s);
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* clientLabel = new QLabel(u"Clie&nt:"_s, this);
    HistoryClientBox = new QComboBox(this);
    HistoryClientBox->setObjectName(u"HistoryClientBox"_s);
    // The width comes from the 16 characters below, so a long client name added later does not
    // widen the box.
    HistoryClientBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    HistoryClientBox->setMinimumContentsLength(16);
    // This entry carries no location, so RefreshChart reads an empty string from it and filters
    // nothing.
    HistoryClientBox->addItem(u"All clients"_s);
    clientLabel->setBuddy(HistoryClientBox);
    ForgetButton = new QPushButton(u"Forget Remo&ved Clients"_s, this);
    ForgetButton->setObjectName(u"ForgetButton"_s);
    ForgetButton->setToolTip(u"Delete the history of clients no longer in the list"_s);
    top->addWidget(clientLabel);
    top->addWidget(HistoryClientBox);
    top->addStretch();
    top->addWidget(ForgetButton);
    layout->addLayout(top);

    Chart = new WorkUnitChart(this);
    layout->addWidget(Chart, 3);
    HistoryStatusLabel = new QLabel(this);
    HistoryStatusLabel->setObjectName(u"HistoryStatusLabel"_s);
    HistoryStatusLabel->setWordWrap(true);
    HistoryStatusLabel->hide();
    layout->addWidget(HistoryStatusLabel);

    WorkUnits = new WorkUnitModel(this);
    WorkUnitGrid = new QTableView(this);
    WorkUnitGrid->setObjectName(u"WorkUnitGrid"_s);
    WorkUnitGrid->setAccessibleName(u"Finished work units"_s);
    WorkUnitGrid->setModel(WorkUnits);
    WorkUnitGrid->verticalHeader()->hide();
    WorkUnitGrid->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    WorkUnitGrid->setMinimumHeight(3 * WorkUnitGrid->verticalHeader()->defaultSectionSize());
    // Sized for their texts once, not from every row: there may be hundreds of thousands.
    QHeaderView* header = WorkUnitGrid->horizontalHeader();
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    const int timeWidth = fontMetrics().horizontalAdvance(u"0000-00-00 00:00"_s) + 16;
    const int hoursWidth = fontMetrics().horizontalAdvance(u"Wall Time"_s) + 16;
    // A BOINC task's name, project and outcome; a classic client's work unit has none.
    const int nameWidth = fontMetrics().horizontalAdvance(u"Project name here"_s) + 16;
    for (int column : {1, 2})
        header->resizeSection(column, nameWidth);
    header->resizeSection(3, fontMetrics().horizontalAdvance(u"Error (exit status 193)"_s) + 16);
    for (int column : {4, 5})
        header->resizeSection(column, timeWidth);
    for (int column : {6, 7})
        header->resizeSection(column, hoursWidth);
    WorkUnitGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    WorkUnitGrid->setWordWrap(false);
    layout->addWidget(WorkUnitGrid, 2);

    auto* bottom = new QHBoxLayout;
    const auto dateEdit = [this](const QString& name) {
        auto* edit = new QDateEdit(this);
        edit->setObjectName(name);
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(u"yyyy-MM-dd"_s);
        return edit;
    };
    ExportFromEdit = dateEdit(u"ExportFromEdit"_s);
    ExportToEdit = dateEdit(u"ExportToEdit"_s);
    const QDate today = QDate::currentDate();
    ExportFromEdit->setDate(today.addDays(-1));
    ExportToEdit->setDate(today);
    auto* fromLabel = new QLabel(u"&From:"_s, this);
    fromLabel->setBuddy(ExportFromEdit);
    auto* toLabel = new QLabel(u"Unti&l:"_s, this);
    toLabel->setBuddy(ExportToEdit);
    ExportButton = new QPushButton(u"&Export\u2026"_s, this);
    ExportButton->setObjectName(u"ExportButton"_s);
    ExportButton->setToolTip(
        u"Write the finished work units and the samples of these days to a CSV file"_s);
    // The casts give the braced list one element type, without which the loop would not compile.
    for (QWidget* widget : {static_cast<QWidget*>(fromLabel), static_cast<QWidget*>(ExportFromEdit),
                            static_cast<QWidget*>(toLabel), static_cast<QWidget*>(ExportToEdit),
                            static_cast<QWidget*>(ExportButton)})
        bottom->addWidget(widget);
    bottom->addStretch();
    layout->addLayout(bottom);

    // Connected after the first entry is in, because adding that entry changes the current index
    // and would call RefreshChart during construction.
    connect(HistoryClientBox, &QComboBox::currentIndexChanged, this, &THistoryPage::RefreshChart);
    connect(ExportButton, &QPushButton::clicked, this,
            [this] { emit exportRequested(ExportFromEdit->date(), ExportToEdit->date()); });
    connect(ForgetButton, &QPushButton::clicked, this, &THistoryPage::forgetRequested);
}

void THistoryPage::SetUnits(std::vector<FinishedWorkUnit> units, QDate today)
{
    m_today = today;
    // Must come before the move below, after which units can no longer be relied on to hold
    // anything.
    AddClients(units);
    WorkUnits->SetUnits(std::move(units));
    RefreshChart();
}

void THistoryPage::AddUnits(const std::vector<FinishedWorkUnit>& units, QDate today)
{
    m_today = today;
    AddClients(units);
    WorkUnits->AddUnits(units);
    RefreshChart();
}

// Clients are told apart by location, so two with the same name get two entries. A known location
// keeps the name it was first added with, and no entry is removed here, even when SetUnits brings
// a list without that client.
void THistoryPage::AddClients(const std::vector<FinishedWorkUnit>& units)
{
    for (const FinishedWorkUnit& unit : units) {
        if (HistoryClientBox->findData(unit.location) < 0)
            HistoryClientBox->addItem(unit.name, unit.location);
    }
}

void THistoryPage::SetStatus(const QString& text)
{
    HistoryStatusLabel->setText(text);
    HistoryStatusLabel->setVisible(!text.isEmpty());
}

void THistoryPage::RefreshChart()
{
    // m_today is invalid until the first SetUnits or AddUnits, so before that there are no days to
    // draw.
    if (!m_today.isValid())
        return;
    const QString only = HistoryClientBox->currentData().toString();
    // Today is the last day shown: for 30 June, adding 1 - 30 = -29 days gives 1 June as index 0,
    // and today is index 29.
    const QDate first = m_today.addDays(1 - DaysShown);
    // Per day, per client: name and count.
    std::vector<std::map<QString, std::pair<QString, int>>> perDay(DaysShown);
    std::vector<int> failedPerDay(DaysShown);
    for (const FinishedWorkUnit& unit : WorkUnits->Units()) {
        if (!only.isEmpty() && unit.location != only)
            continue;
        // The time is turned into a local date first, so days change at local midnight and are not
        // 24-hour spans. A unit finished at 23:59 yesterday has index 28, even if today has only
        // just begun.
        const qint64 day = first.daysTo(QDateTime::fromSecsSinceEpoch(unit.finished).date());
        // Keeps the index within both vectors, for units older than the first day or dated after
        // today.
        if (day < 0 || day >= DaysShown)
            continue;
        // A unit with any other outcome counts for its day only, without its client, and stays out
        // of day.total. The client filter above still applies to it.
        if (unit.outcome != WorkUnitOutcome::Finished) {
            ++failedPerDay[size_t(day)];
            continue;
        }
        // The first unit of a location creates its entry with a count of 0. The name is
        // overwritten each time, so the last unit in the list names the client for that day.
        auto& part = perDay[size_t(day)][unit.location];
        part.first = unit.name;
        ++part.second;
    }
    // Calling an empty std::function throws, so without ClientColors an empty hash stands in and
    // each client gets the colour made from its location.
    const QHash<QString, QColor> colors = ClientColors ? ClientColors() : QHash<QString, QColor>();
    std::vector<WorkUnitChart::Day> days;
    // Days without units are added too, so the chart gets DaysShown entries, oldest first.
    for (int i = 0; i < DaysShown; ++i) {
        WorkUnitChart::Day day{first.addDays(i), {}, 0, failedPerDay[size_t(i)]};
        for (const auto& [location, part] : perDay[size_t(i)]) {
            // A client without a colour of its own, or no longer in the list, keeps one made
            // from its location.
            const QColor color =
                colors.value(location, QColor::fromHsv(int(qHash(location) % 360), 140, 210));
            day.parts.push_back({part.first, color, part.second});
            day.total += part.second;
        }
        // Largest part first. The map yields the parts by location and the stable sort keeps that
        // order between equal counts, so 3, 5, 3 becomes 5, 3, 3 and tied clients do not change
        // places between redraws.
        std::stable_sort(day.parts.begin(), day.parts.end(),
                         [](const auto& a, const auto& b) { return a.count > b.count; });
        days.push_back(std::move(day));
    }
    Chart->SetDays(std::move(days));
}
