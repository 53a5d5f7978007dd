#pragma once

#include "PageFigures.h"

#include <QWidget>

class QGroupBox;
class QLabel;
class QScrollArea;
class TRulerBar;

// The "By Time" page: one line per client, a bar as long as the client's time for a whole work
// unit (the slowest spans the width), filled to its progress. Lines keep their height; when they
// do not all fit, the panel scrolls.
class TByTimePage : public QWidget
{
    Q_OBJECT
public:
    explicit TByTimePage(QWidget* parent = nullptr);

    QGroupBox* byTimeGroupBox;
    QScrollArea* byHourScroll; // holds the panel, which grows with the clients' lines
    QLabel* byHourPanel;       // its text is the panel's caption
    QLabel* StartLabel;
    QLabel* TimeLabel;
    TRulerBar* ScaleTrackBar;

    void Refresh(const PageFigures& figures);

signals:
    void refreshRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Makes the panel as wide as the scroll area's view and tall enough for every line.
    void FitPanel(int lines);
};
