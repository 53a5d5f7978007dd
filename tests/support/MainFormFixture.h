#pragma once

#include "StateFileText.h"
#include "TAddClientDlg.h"
#include "TMainForm.h"
#include "TestSettings.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

// A main window wired to fakes: a clock the test moves, recorded messages, a scripted file
// choice and dialog result, and a reader that can be made to hang like a dead network share.
struct MainFormFixture
{
    static constexpr double Day0 = 46000.0;

    struct Shared
    {
        std::atomic<double> now{Day0};
        std::mutex mutex;
        std::condition_variable released;
        bool blockReads = false;
        QString blockOnly; // when set, only reads of locations that start with it hang
        int blockedReads = 0;
        bool blockChecks = false; // the edit dialog's check of a location hangs
        int blockedChecks = 0;
        // What a BOINC computer answers, by location; one not listed does not answer.
        QHash<QString, BoincComputerReading> computers;
    };

    std::unique_ptr<TestSettings> settings = std::make_unique<TestSettings>();
    QTemporaryDir clients;
    std::shared_ptr<Shared> shared = std::make_shared<Shared>();
    QStringList messages;
    QString chosenFile;
    // What "Add Client" is given: a typed location, else chosenFile through Browse. A refusal
    // the dialog says is recorded with the messages.
    QString typedLocation;
    QString chosenSaveFile;
    bool confirmAnswer = true;
    std::function<int(QDialog*)> execDialog = [](QDialog*) { return 0; };
    QList<QUrl> openedUrls;
    bool openUrlResult = true;

    MainFormServices Services()
    {
        MainFormServices s;
        auto state = shared;
        s.Now = [state] { return state->now.load(); };
        // A file system that hangs holds up the look at a file's stamp as well as its read.
        auto waitWhileBlocked = [state](const QString& path) {
            std::unique_lock<std::mutex> lock(state->mutex);
            if (state->blockReads && path.startsWith(state->blockOnly)) {
                ++state->blockedReads;
                state->released.wait(lock, [&] { return !state->blockReads; });
                --state->blockedReads;
            }
        };
        s.Reader = [waitWhileBlocked](const QString& path) {
            waitWhileBlocked(path);
            return ReadStateFile(path);
        };
        s.Probe = [waitWhileBlocked](const QString& path) {
            waitWhileBlocked(path);
            return StampFile(path);
        };
        s.ReadComputer = [waitWhileBlocked, state](const QString& location) {
            waitWhileBlocked(location);
            std::lock_guard<std::mutex> lock(state->mutex);
            BoincComputerReading silent;
            silent.failure = BoincComputerReading::Failure::NoAnswer;
            return state->computers.value(location, silent);
        };
        s.ChooseFile = [this](QWidget*, const QString&) { return chosenFile; };
        s.ChooseSaveFile = [this](QWidget*, const QString&) { return chosenSaveFile; };
        s.Confirm = [this](QWidget*, const QString&) { return confirmAnswer; };
        s.ShowMessage = [this](QWidget*, const QString& text) { messages << text; };
        // The script fills the dialog and answers; an OK goes through the dialog's own accept,
        // which may first check the location off the main thread.
        s.ExecDialog = [this](QDialog* dialog) {
            if (auto* add = qobject_cast<TAddClientDlg*>(dialog))
                return AddClient(*add);
            const int answer = execDialog(dialog);
            if (answer != QDialog::Accepted)
                return answer;
            dialog->setResult(QDialog::Rejected);
            dialog->show();
            dialog->accept();
            QDeadlineTimer deadline(10000);
            while (dialog->isVisible() && !deadline.hasExpired())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            return dialog->result();
        };
        s.DirectoryHoldsClient = [state](const QString& directory) {
            {
                std::unique_lock<std::mutex> lock(state->mutex);
                if (state->blockChecks) {
                    ++state->blockedChecks;
                    state->released.wait(lock, [&] { return !state->blockChecks; });
                    --state->blockedChecks;
                }
            }
            return MainFormServices::Real().DirectoryHoldsClient(directory);
        };
        s.CheckComputer = [state](const QString& location, const std::function<bool()>&) {
            std::lock_guard<std::mutex> lock(state->mutex);
            BoincComputerCheck check;
            const auto found = state->computers.constFind(location);
            if (found == state->computers.cend() || !found->Answered()) {
                check.failure = BoincComputerReading::Failure::NoAnswer;
                check.text = QStringLiteral("Nothing answers at %1.").arg(location);
            }
            return check;
        };
        s.OpenUrl = [this](const QUrl& url) {
            openedUrls << url;
            return openUrlResult;
        };
        return s;
    }

    // Answers "Add Client" as the user would: types the location, or picks the file, and
    // waits for the dialog's look at it.
    int AddClient(TAddClientDlg& dialog)
    {
        dialog.show();
        if (!typedLocation.isEmpty()) {
            dialog.LocationEdit->setText(typedLocation);
            dialog.OKBtn->click();
        } else if (!chosenFile.isEmpty()) {
            dialog.BrowseButton->click();
        } else {
            dialog.reject();
            return dialog.result();
        }
        QDeadlineTimer deadline(20000);
        while (dialog.isVisible() && (dialog.Checking() || dialog.CheckLabel->text().isEmpty()) &&
               !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (dialog.isVisible()) {
            messages << dialog.CheckLabel->text();
            dialog.reject();
        }
        return dialog.result();
    }

    std::unique_ptr<TMainForm> MakeForm() { return std::make_unique<TMainForm>(Services()); }

    // What the BOINC computer at location answers from now on.
    void SetComputer(const QString& location, const BoincComputerReading& reading)
    {
        std::lock_guard<std::mutex> lock(shared->mutex);
        shared->computers.insert(location, reading);
    }

    void AdvanceSeconds(double seconds) { shared->now = shared->now.load() + seconds / 86400.0; }

    // One pass: the clock moves on and the window reads every client; it returns once the
    // window has looked at their write-backs.
    void Pass(TMainForm& form, double seconds = 30)
    {
        AdvanceSeconds(seconds);
        form.RefreshButton->click();
        QTRY_COMPARE(form.SamplerCount, 0);
        QCoreApplication::processEvents();
    }

    void BlockReads(bool block, const QString& only = QString())
    {
        std::lock_guard<std::mutex> lock(shared->mutex);
        shared->blockReads = block;
        shared->blockOnly = only;
        if (!block)
            shared->released.notify_all();
    }
    void BlockChecks(bool block)
    {
        std::lock_guard<std::mutex> lock(shared->mutex);
        shared->blockChecks = block;
        if (!block)
            shared->released.notify_all();
    }
    int BlockedChecks()
    {
        std::lock_guard<std::mutex> lock(shared->mutex);
        return shared->blockedChecks;
    }
    int BlockedReads()
    {
        std::lock_guard<std::mutex> lock(shared->mutex);
        return shared->blockedReads;
    }

    // A client directory holding user_info.sah and a state.sah with these figures.
    QString MakeClient(const QString& name, double cpu, double prog)
    {
        const QString dir = clients.path() + u'/' + name + u'/';
        QDir().mkpath(dir);
        QFile info(dir + QStringLiteral("user_info.sah"));
        info.open(QIODevice::WriteOnly);
        info.write("type=user info\nid=1\nname=test\n");
        WriteState(dir, cpu, prog);
        return dir;
    }
    static void WriteState(const QString& dir, double cpu, double prog)
    {
        QFile state(dir + QStringLiteral("state.sah"));
        state.open(QIODevice::WriteOnly | QIODevice::Truncate);
        state.write(StateFileText(cpu, prog));
    }
};
