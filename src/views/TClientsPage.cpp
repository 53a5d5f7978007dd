#include "TClientsPage.h"

#include "PageWidgets.h"

#include "ClientIconDelegate.h"
#include "ClientTable.h"
#include "ClientTableModel.h"
#include "ElidedTextDelegate.h"
#include "Statistics.h"

#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTableView>

using namespace Qt::StringLiterals;

namespace {
QPushButton* MakeButton(QWidget* parent, const QString& name, const QString& caption,
                        const QString& hint, int height)
{
    // Placed by the page's layout code.
    return PageWidgets::Button(parent, name, caption, hint, QRect(0, 0, 75, height));
}

constexpr int HeadingHeight = 33;
constexpr int DesignButtonWidth = 75;
constexpr int Gap = 8;
} // namespace

TClientsPage::TClientsPage(ClientTable& table, std::function<bool(int)> stalled,
                           std::function<int()> tickCount, QWidget* parent)
    : QWidget(parent), m_table(table)
{
    setObjectName(u"TabSetiClients"_s);
    Panel1 = new QLabel(u"SETI Client Information"_s, this);
    Panel1->setObjectName(u"Panel1"_s);
    Panel1->setAlignment(Qt::AlignCenter);
    QFont headingFont = Panel1->font();
    headingFont.setPixelSize(13);
    headingFont.setBold(true);
    Panel1->setFont(headingFont);

    ClientStringGrid = new QTableView(this);
    ClientStringGrid->setObjectName(u"ClientStringGrid"_s);
    ClientStringGrid->setAccessibleName(u"Client table"_s);
    ClientStringGrid->setToolTip(u"Double Click to Edit"_s);
    Model = new ClientTableModel(table, this);
    ClientStringGrid->setModel(Model);
    IconDelegate = new ClientIconDelegate(table, std::move(stalled), std::move(tickCount), this);
    ClientStringGrid->setItemDelegateForColumn(0, IconDelegate);
    // Names and locations can be longer than any column: they are cut in the middle, where a
    // path's least telling part is, and read whole in the cell's hint.
    auto* elided = new ElidedTextDelegate(this);
    ClientStringGrid->setItemDelegateForColumn(ClientTable::NameColumn, elided);
    ClientStringGrid->setItemDelegateForColumn(ClientTable::LocationColumn, elided);
    ClientStringGrid->setItemDelegateForColumn(ClientTableModel::ComputerColumn, elided);
    ClientStringGrid->setTextElideMode(Qt::ElideMiddle);
    Model->StateText = [this](int row) { return IconDelegate->StateText(row); };
    Model->StateHint = [this](int row) { return IconDelegate->Hint(row); };
    ClientStringGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    ClientStringGrid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ClientStringGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ClientStringGrid->setTabKeyNavigation(true);
    ClientStringGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ClientStringGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    ClientStringGrid->setShowGrid(true);
    ClientStringGrid->setWordWrap(false);
    ClientStringGrid->verticalHeader()->hide();
    ClientStringGrid->verticalHeader()->setDefaultSectionSize(20);
    ClientStringGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    ClientStringGrid->horizontalHeader()->setDefaultSectionSize(24);
    ClientStringGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    ClientStringGrid->horizontalHeader()->setHighlightSections(false);
    ClientStringGrid->horizontalHeader()->setStretchLastSection(false);
    const int widths[] = {24, 70, 45, 34, 34};
    for (int column = 0; column < 5; ++column)
        ClientStringGrid->setColumnWidth(column, widths[column]);
    ClientStringGrid->viewport()->installEventFilter(this);
    ClientStringGrid->installEventFilter(this);
    connect(ClientStringGrid, &QTableView::doubleClicked, this, &TClientsPage::gridDoubleClicked);
    ConnectCurrentRow();

    ClientBrowseButton =
        MakeButton(this, u"ClientBrowseButton"_s, u"&Add Client"_s, u"Click to add cliets"_s, 25);
    ClientEditButton = MakeButton(this, u"ClientEditButton"_s, u"&Edit Client"_s,
                                  u"Click to edit selected clients"_s, 25);
    ClientDelButton = MakeButton(this, u"ClientDelButton"_s, u"&Delete Client"_s,
                                 u"Click to delete selected client"_s, 25);
    ClientSearhButton =
        MakeButton(this, u"ClientSearhButton"_s, u"&Search"_s, u"Seach network for clients"_s, 49);
    // The column of buttons is as wide as its widest caption needs.
    QPushButton* const buttons[] = {ClientBrowseButton, ClientEditButton, ClientDelButton,
                                    ClientSearhButton};
    for (const QPushButton* button : buttons)
        m_buttonWidth =
            std::max(m_buttonWidth, PageWidgets::FittingWidth(button, DesignButtonWidth));
    for (QPushButton* button : buttons)
        button->resize(m_buttonWidth, button->height());
}

// The table's current row is what every command acts on; the grid only shows it. While rows
// come and go, Qt moves its own current index by rules of its own (during a removal it even
// reports the row that is about to move up), so the grid's moves are ignored then and the grid
// is put back on the table's row once the change is complete.
void TClientsPage::ConnectCurrentRow()
{
    connect(ClientStringGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (!Model->RowsChanging() && current.isValid())
                    m_table.SetCurrentRow(ClientTableModel::TableRow(current));
            });
    // Connected after the model's own handlers, so these run once the grid has the change.
    connect(&m_table, &ClientTable::rowsInserted, this, &TClientsPage::ShowCurrentRow);
    connect(&m_table, &ClientTable::rowsRemoved, this, &TClientsPage::ShowCurrentRow);
    connect(&m_table, &ClientTable::currentRowChanged, this, &TClientsPage::ShowCurrentRow);
    ShowCurrentRow();
}

void TClientsPage::ShowCurrentRow()
{
    const QModelIndex index = Model->IndexOfTableRow(m_table.CurrentRow());
    if (!index.isValid())
        return;
    QItemSelectionModel* selection = ClientStringGrid->selectionModel();
    if (selection->currentIndex().row() == index.row() && selection->isRowSelected(index.row()))
        return;
    selection->setCurrentIndex(index,
                               QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void TClientsPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int buttonsLeft = width() - m_buttonWidth - Gap;
    const int gridWidth = buttonsLeft - 2 * Gap;
    Panel1->setGeometry(0, 0, gridWidth + Gap, HeadingHeight);
    ClientStringGrid->setGeometry(Gap, HeadingHeight, gridWidth, height() - HeadingHeight - Gap);
    ClientBrowseButton->move(buttonsLeft, HeadingHeight);
    ClientEditButton->move(buttonsLeft, HeadingHeight + 33);
    ClientDelButton->move(buttonsLeft, HeadingHeight + 66);
    ClientSearhButton->move(buttonsLeft, height() - Gap - ClientSearhButton->height());
    emit refreshRequested();
}

bool TClientsPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ClientStringGrid && event->type() == QEvent::KeyPress &&
        LeavesGrid(*static_cast<QKeyEvent*>(event)))
        return focusNextPrevChild(static_cast<QKeyEvent*>(event)->key() == Qt::Key_Tab);
    const bool released =
        watched == ClientStringGrid->viewport() && event->type() == QEvent::MouseButtonRelease;
    const bool entered = watched == ClientStringGrid && event->type() == QEvent::FocusIn;
    if (released || entered)
        emit refreshRequested();
    return QWidget::eventFilter(watched, event);
}

// Tab moves from cell to cell, and on from the last cell to the next control (Shift+Tab back
// from the first one); the grid would otherwise start over and keep the keyboard for good.
bool TClientsPage::LeavesGrid(const QKeyEvent& key) const
{
    const QModelIndex current = ClientStringGrid->currentIndex();
    if (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier) || !current.isValid())
        return false;
    if (key.key() == Qt::Key_Tab)
        return current.row() == Model->rowCount() - 1 && current.column() == LastShownColumn();
    if (key.key() == Qt::Key_Backtab)
        return current.row() == 0 && current.column() == 0;
    return false;
}

void TClientsPage::Refresh(const PageFigures& figures)
{
    // The longest text of each figure column, so that the column can grow to show it whole.
    QString longest[ClientTable::LocationColumn];
    for (int row = 1; row <= m_table.ClientCount(); ++row) {
        const auto& sample = m_table.Sample(row);
        if (!sample)
            continue;
        const ClientSample& p = *sample;
        const double time = Statistics::TimeOf(p, figures.RealTime);
        // A task has its run time whatever its state; a computer, its tasks.
        const bool task = p.Kind == ClientKind::BoincTask;
        const bool usable = (p.SampleState != 0 || task) && time != 0;
        const QString texts[] = {
            p.Kind == ClientKind::BoincComputer
                ? (p.ReadAt != 0 ? u"%1/%2"_s.arg(p.Standing.running).arg(p.Standing.tasks)
                                 : u"N/A"_s)
            : p.Progress != 0 ? Statistics::FormatPercent(p.Progress)
                              : u"N/A"_s,
            usable ? Statistics::FormatHours(time) : u"N/A"_s,
            // Without usable data the count of work units seen still shows; it is always known.
            // A task is one work unit: its computer counts them.
            task ? QString() : QString::number(p.WorkUnitsSeen)};
        for (int column = 2; column <= 4; ++column) {
            const QString& text = texts[column - 2];
            m_table.SetCell(column, row, text);
            if (text.size() > longest[column].size())
                longest[column] = text;
        }
    }
    m_table.SetCell(3, 0, figures.RealTime ? u"~Hrs"_s : u"Hours"_s);
    for (int column = 2; column <= 4; ++column)
        FitColumn(column, longest[column]);

    ShowComputers(figures);
    int used = 0;
    for (int column = 0; column < ClientTableModel::ComputerColumn; ++column)
        if (column != ClientTable::LocationColumn)
            used += ClientStringGrid->columnWidth(column);
    if (!ClientStringGrid->isColumnHidden(ClientTableModel::ComputerColumn))
        used += ClientStringGrid->columnWidth(ClientTableModel::ComputerColumn);
    ClientStringGrid->setColumnWidth(ClientTable::LocationColumn,
                                     std::max(24, ClientStringGrid->viewport()->width() - used));
    RepaintIcons();
}

// The computer column shows once the clients are on more than one computer: with every client
// here it would say the same on every row.
void TClientsPage::ShowComputers(const PageFigures& figures)
{
    QString first;
    bool shown = false;
    QString longest = ClientTableModel::ThisComputer();
    for (int row = 1; figures.Computer && row <= m_table.ClientCount(); ++row) {
        const QString computer = figures.Computer(row);
        if (row == 1)
            first = computer;
        else
            shown = shown || computer.compare(first, Qt::CaseInsensitive) != 0;
        if (computer.size() > longest.size())
            longest = computer;
    }
    ClientStringGrid->setColumnHidden(ClientTableModel::ComputerColumn, !shown);
    if (shown)
        FitColumn(ClientTableModel::ComputerColumn, longest);
}

int TClientsPage::LastShownColumn() const
{
    for (int column = Model->columnCount() - 1; column > 0; --column)
        if (!ClientStringGrid->isColumnHidden(column))
            return column;
    return 0;
}

// Widens a figure column to its heading and its longest text (digits are all as wide in the
// grid's font, so the longest text is the widest). Never narrower than it is: the user may have
// dragged it wider.
void TClientsPage::FitColumn(int column, const QString& longestText)
{
    const int margin =
        2 * (ClientStringGrid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1) + 1;
    const int text = ClientStringGrid->fontMetrics().horizontalAdvance(longestText) + margin;
    const int heading = ClientStringGrid->horizontalHeader()->sectionSizeHint(column);
    const int needed = std::max(text, heading);
    if (needed > ClientStringGrid->columnWidth(column))
        ClientStringGrid->setColumnWidth(column, needed);
}

void TClientsPage::RepaintIcons()
{
    QWidget* viewport = ClientStringGrid->viewport();
    if (!ClientStringGrid->isVisible())
        return;
    // Only cells whose picture must change are repainted: a blinking dish, and a dish that turns
    // green or red. With every visible client steadily green nothing is drawn at all.
    const int first = std::max(0, ClientStringGrid->rowAt(0));
    int last = ClientStringGrid->rowAt(viewport->height() - 1);
    if (last < 0)
        last = Model->rowCount() - 1;
    const int left = ClientStringGrid->columnViewportPosition(0);
    const int width = ClientStringGrid->columnWidth(0);
    for (int row = first; row <= last; ++row) {
        const int tableRow = row + 1;
        if (!m_table.Sample(tableRow) ||
            IconDelegate->PaintedImage(row) == IconDelegate->ImageIndex(tableRow))
            continue;
        viewport->update(QRect(left, ClientStringGrid->rowViewportPosition(row), width,
                               ClientStringGrid->rowHeight(row)));
    }
}
