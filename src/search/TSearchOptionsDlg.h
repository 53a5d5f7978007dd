#pragma once

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>

class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

// The search's three settings. The controls are the settings themselves: the search reads them
// while it runs, so what the user leaves here (even after Cancel) is in force until the next
// load puts the stored values back.
class TSearchOptionsDlg : public QDialog
{
    Q_OBJECT
public:
    explicit TSearchOptionsDlg(QWidget* parent = nullptr);

    static constexpr int MinThreads = 1;
    static constexpr int MaxThreads = 16;

    QFrame* Bevel1;
    QGroupBox* GroupBox3;
    QLabel* Label2;
    QLabel* Label3;
    QSlider* ThreadTrackBar;
    QGroupBox* QOFGroupBox;
    QLineEdit* SearchFileEdit;
    QCheckBox* QOFCheckBox;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

    // Puts the stored values on the controls; a value never stored leaves its control as it is.
    void LoadSearchOptions();
    // Stores the controls' values at once, when saveTicked ("Save options on exit").
    void SaveSearchOptions(bool saveTicked) const;

    // The searched file name as it stands now. Any thread: the edit's text may only be read on
    // the main thread, so a copy follows every change of it.
    QString SearchFileName() const { return m_searchFileName->Read(); }
    // Reads the same from any thread, and keeps working after this dialog is gone (a worker let
    // go of at closing may still be walking when the program ends).
    std::function<QString()> SearchFileNameReader() const
    {
        return [name = m_searchFileName] { return name->Read(); };
    }

private:
    struct SharedName
    {
        QString Read() const
        {
            std::lock_guard<std::mutex> lock(mutex);
            return text;
        }
        mutable std::mutex mutex;
        QString text;
    };
    std::shared_ptr<SharedName> m_searchFileName = std::make_shared<SharedName>();
};
