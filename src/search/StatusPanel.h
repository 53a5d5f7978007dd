#pragma once

#include <QWidget>

#include <functional>

// A status bar panel that its owner draws, as the run's thread panel is.
class StatusPanel : public QWidget
{
public:
    explicit StatusPanel(QWidget* parent = nullptr) : QWidget(parent) {}

    std::function<void(QPainter& painter, const QRect& rect)> DrawPanel;

protected:
    void paintEvent(QPaintEvent* event) override;
};
