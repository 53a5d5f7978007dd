#pragma once

#include <QDialog>
#include <QString>

#include <atomic>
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
// while it runs, so what the user accepts here is in force until the next load puts the stored
// values back. Cancel puts back what the dialog opened with (see TakeValues).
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

    // The controls' values, to be put back when the user cancels.
    struct Values
    {
        int threads = 0;
        QString searchFileName;
        bool stopOnFirstFind = false;
    };
    Values TakeValues() const;
    void PutValues(const Values& values);

    // The searched file name as it stands now. Any thread: the edit's text may only be read on
    // the main thread, so a copy follows every change of it.
    QString SearchFileName() const { return m_searchFileName->Read(); }
    // Reads the same from any thread, and keeps working after this dialog is gone (a worker let
    // go of at closing may still be walking when the program ends). Each copy keeps its own
    // copy of the name and looks at the shared one only after it changed, so workers reading it
    // for every file they meet do not contend for it.
    std::function<const QString&()> SearchFileNameReader() const
    {
        return [name = m_searchFileName, seen = ~0u, copy = QString()]() mutable -> const QString& {
            const unsigned version = name->version.load(std::memory_order_acquire);
            if (version != seen) {
                const QString current = name->Read();
                copy = QString(current.constData(), current.size());
                seen = version;
            }
            return copy;
        };
    }

    // Whether "Stop search on first find" is ticked now; any thread, as the name above.
    std::function<bool()> StopOnFirstFindReader() const
    {
        return [ticked = m_stopOnFirstFind] { return ticked->load(std::memory_order_relaxed); };
    }

private:
    struct SharedName
    {
        QString Read() const
        {
            std::lock_guard<std::mutex> lock(mutex);
            return text;
        }
        void Write(const QString& newText)
        {
            std::lock_guard<std::mutex> lock(mutex);
            text = newText;
            version.fetch_add(1, std::memory_order_release);
        }
        mutable std::mutex mutex;
        QString text;
        std::atomic<unsigned> version{0};
    };
    std::shared_ptr<SharedName> m_searchFileName = std::make_shared<SharedName>();
    std::shared_ptr<std::atomic<bool>> m_stopOnFirstFind = std::make_shared<std::atomic<bool>>();
};
