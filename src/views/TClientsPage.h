#pragma once

#include "PageFigures.h"

#include <QWidget>

#include <functional>

class ClientIconDelegate;
class ClientTable;
class ClientTableModel;
class QKeyEvent;
class QLabel;
class QPushButton;
class QTableView;

// The "SETI Clients" page: the client table itself, with its state icons and the buttons that
// add, edit, delete and search for clients.
class TClientsPage : public QWidget
{
    Q_OBJECT
public:
    TClientsPage(ClientTable& table, std::function<bool(int row)> stalled,
                 std::function<int()> tickCount, QWidget* parent = nullptr);

    QLabel* Panel1;
    QTableView* ClientStringGrid;
    QPushButton* ClientBrowseButton;
    QPushButton* ClientEditButton;
    QPushButton* ClientDelButton;
    QPushButton* ClientSearhButton;
    ClientTableModel* Model;
    ClientIconDelegate* IconDelegate;

    // Rewrites the figures of every client row, the "Hours"/"~Hrs" heading and column 5's width.
    void Refresh(const PageFigures& figures);
    // Repaints the icon cells whose picture must change (a blink, a client turning green or red).
    void RepaintIcons();

signals:
    // The page, its grid or a mouse release over the grid asks for a refresh.
    void refreshRequested();
    void gridDoubleClicked();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ConnectCurrentRow();
    void FitColumn(int column, const QString& longestText);
    // Puts the grid's current index and selection on the table's current row.
    void ShowCurrentRow();
    bool LeavesGrid(const QKeyEvent& key) const;
    void ShowComputers(const PageFigures& figures);
    int LastShownColumn() const;

    ClientTable& m_table;
    int m_buttonWidth = 0;
};
