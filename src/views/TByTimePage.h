#pragma once

#include "PageFigures.h"

#include <QWidget>

class QGroupBox;
class QLabel;
class TRulerBar;

// The "By Time" page: one line per client, a bar as long as the client's time for a whole work
// unit (the slowest spans the width), filled to its progress.
class TByTimePage : public QWidget
{
    Q_OBJECT
public:
    explicit TByTimePage(QWidget* parent = nullptr);

    QGroupBox* byTimeGroupBox;
    QLabel* byHourPanel; // its text is the panel's caption
    QLabel* StartLabel;
    QLabel* TimeLabel;
    TRulerBar* ScaleTrackBar;

    void Refresh(const PageFigures& figures);

signals:
    void refreshRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;
};
