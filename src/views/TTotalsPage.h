#pragma once

#include "PageFigures.h"

#include <QWidget>

#include <functional>

class QGroupBox;
class QLabel;
class TRulerBar;

// The "Total Work" page: each client's share of all work units per hour as a panel, the panels
// side by side like a stacked bar over a 0-100 % ruler.
class TTotalsPage : public QWidget
{
    Q_OBJECT
public:
    explicit TTotalsPage(QWidget* parent = nullptr);

    QGroupBox* TotalTimeGroupBox;
    QLabel* TabTotalWindow; // its text is the panel's caption
    QLabel* TotalWorkLabel;
    QLabel* Label8;
    QLabel* Label9;
    TRulerBar* TrackBar1;

    // total is TotalWorkUnitsPerHour. A client without a colour of its own gets one from
    // random() when its panel is first drawn, and keeps it.
    void Refresh(const PageFigures& figures, double total, const std::function<int()>& random);

signals:
    void refreshRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void PlaceTotalWorkLabel();
};
