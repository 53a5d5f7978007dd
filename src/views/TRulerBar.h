#pragma once

#include <QSlider>

// A track bar used as a ruler: disabled, no thumb, tick marks on top. It keeps the slider's
// range and tick interval as its scale and draws only the line and the ticks.
class TRulerBar : public QSlider
{
    Q_OBJECT
public:
    explicit TRulerBar(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
