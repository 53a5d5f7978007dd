#pragma once

#include "HistoryStore.h"

#include <QColor>
#include <QDate>
#include <QHash>
#include <QWidget>

#include <functional>

class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QTableView;
class WorkUnitChart;
class WorkUnitModel;

// The "History" page: the work units finished per day over the last 30 days, for every client
// or one, their table, and the export of a chosen period.
class THistoryPage : public QWidget
{
    Q_OBJECT
public:
    static constexpr int DaysShown = 30;

    explicit THistoryPage(QWidget* parent = nullptr);

    QComboBox* HistoryClientBox;
    WorkUnitChart* Chart;
    QTableView* WorkUnitGrid;
    WorkUnitModel* WorkUnits;
    QDateEdit* ExportFromEdit;
    QDateEdit* ExportToEdit;
    QPushButton* ExportButton;
    QPushButton* ForgetButton;
    QLabel* HistoryStatusLabel;

    // The colours of the clients in the list, by location; others are drawn grey.
    std::function<QHash<QString, QColor>()> ClientColors;

    // The work units finished in the DaysShown days up to today, in the order they finished.
    void SetUnits(std::vector<FinishedWorkUnit> units, QDate today);
    // Work units finished since.
    void AddUnits(const std::vector<FinishedWorkUnit>& units, QDate today);
    // A sentence under the chart; empty hides it.
    void SetStatus(const QString& text);
    // Redraws the chart, for the colours of the clients.
    void RefreshChart();

signals:
    void exportRequested(QDate from, QDate to);
    void forgetRequested();

private:
    void AddClients(const std::vector<FinishedWorkUnit>& units);
    QDate m_today;
};
