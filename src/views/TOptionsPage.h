#pragma once

#include <QWidget>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSlider;

// A radio group as the design has it: a framed set of items with one selected index.
class TRadioGroup : public QWidget
{
    Q_OBJECT
public:
    TRadioGroup(const QString& name, const QString& caption, const QStringList& items,
                QWidget* parent);
    int ItemIndex() const;
    // Selecting an item, by the user or by the program, emits clicked when it changes.
    void SetItemIndex(int index);
    QRadioButton* Item(int index) const;

signals:
    void clicked();

private:
    QGroupBox* m_box;
    QButtonGroup* m_group;
};

// The "Options" page: sample interval, stall time, sort choice, time basis, save on exit, which
// changes of the clients are told on the desktop, and keeping the program in the tray.
class TOptionsPage : public QWidget
{
    Q_OBJECT
public:
    explicit TOptionsPage(QWidget* parent = nullptr);

    QGroupBox* TimerGroupBox;
    QLabel* ZeroLabel;
    QLabel* SliderLabel;
    QLabel* LEDLabel;
    QLabel* Label3;
    QSlider* TimerTrackBar;
    QPushButton* PauseButton;
    // The pause button's two captions: it reads "Start" while the timer is stopped.
    static inline const QString PauseCaption = QStringLiteral("&Pause");
    static inline const QString StartCaption = QStringLiteral("&Start");
    QCheckBox* OverlapCheckBox;
    QGroupBox* StallTimeGroupBox;
    QLabel* Label2;
    QLabel* StallTimeLabel;
    QSlider* StallTrackBar;
    TRadioGroup* SortRadioGroup;
    TRadioGroup* TimeRadioGroup;
    QPushButton* Button1;
    QGroupBox* GroupBox1;
    QCheckBox* SaveCheckBox;
    QLabel* NotifyLabel;
    // One checkable line per kind of change, in the order of AlertKind.
    QListWidget* NotifyListBox;
    // Shown only while no notification service runs.
    QLabel* NotifyServiceLabel;
    QCheckBox* TrayCheckBox;
    // Opens the choice of serving the figures to Prometheus.
    QPushButton* MetricsButton;

    // The kinds of change checked in NotifyListBox, as AlertKinds bits.
    unsigned NotifyEvents() const;
    void SetNotifyEvents(unsigned kinds);
    void SetNotificationServiceAvailable(bool available);
    // Without a tray the window cannot be kept in one: the choice stays but cannot be changed.
    void SetTrayAvailable(bool available);

signals:
    void notifyEventsChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void PlaceRightColumn();
    void BuildNotifyChoices();
    void PlaceNotifyChoices();
    int m_stripLeft = 0;
};
