// The main window's history: taking the figures up again at start, writing every pass, and the
// History page's work units, export and clearing.
#include "TMainForm.h"

#include "AlertKeeper.h"

#include "ClientDisplays.h"
#include "HistoryExport.h"
#include "HistoryWriter.h"
#include "Statistics.h"
#include "TGraphPage.h"
#include "THistoryPage.h"
#include "TOptionsPage.h"
#include "WorkUnitModel.h"

#include <QDir>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>

#include <limits>

using namespace Qt::StringLiterals;

namespace {
// Gives Unix seconds for the first moment of the day in local time, which is later than midnight
// where a clock change skips midnight.
qint64 StartOfDay(QDate date)
{
    return date.startOfDay().toSecsSinceEpoch();
}
} // namespace

void TMainForm::ResumeHistory()
{
    if (Services.HistoryPath.isEmpty())
        return;
    QString told;
    if (const std::unique_ptr<HistoryStore> store =
            m_history.Resume(Services.HistoryPath, Clients, &told)) {
        // Tasks still on their computers' lists are there for weeks at most.
        constexpr qint64 TasksKeptSeconds = 60 * 24 * 3600;
        const qint64 now = ToUnixSeconds(Services.Now());
        m_boinc.Resume(Clients,
                       store->TaskEnds(now - TasksKeptSeconds, std::numeric_limits<qint64>::max()),
                       store->FailedTaskCounts());
        m_alerts->Restore(store->Told());
        ReplayGraph(*store);
    }
    const auto tell = [this](const QString& text) {
        // Whichever of the two openings found the trouble says so, once.
        if (m_historyTold)
            return;
        m_historyTold = true;
        QTimer::singleShot(0, this, [this, text] { ShowMessage(text); });
        TabHistory->SetStatus(text);
    };
    if (!told.isEmpty())
        tell(told);
    const Clock now = Services.Now;
    // A write that fails is said where the user looks, once while it lasts, and on the desktop
    // to a user who wants to hear of trouble; the passes wait.
    const auto writing = [this](const QString& trouble) {
        TabHistory->SetStatus(trouble);
        if (trouble.isEmpty()) {
            statusBar()->clearMessage();
            return;
        }
        statusBar()->showMessage(trouble, 15000);
        if (TabOptions->NotifyEvents() != 0)
            NotifyDesktop({u"Vantorel: the history is not being written"_s, trouble});
    };
    m_history.StartWriting(
        Dispatcher.Link(), Services.HistoryPath, [now] { return ToUnixSeconds(now()); }, tell,
        writing);
}

// The Graph's lines as they stood: each stored pass gives every client of the table its point,
// as the pass did when it was taken.
void TMainForm::ReplayGraph(const HistoryStore& store)
{
    // No more passes are replayed than the chart has columns; 0 means there is nothing to replay.
    const qint64 since = store.StartOfLastPasses(ChartHistory::MaxColumns);
    if (since == 0)
        return;
    QHash<QString, ClientSample*> records;
    for (int row = 1; row <= Clients.ClientCount(); ++row)
        if (const auto& sample = Clients.Sample(row))
            records.insert(Clients.Cell(ClientTable::LocationColumn, row), sample.get());
    const bool realTime = RealTimeBasis();
    std::vector<std::pair<ClientSample*, ClientSample>> pass;
    // Two loops, because each point needs the total of the whole pass. Clients at 7200 and 3600
    // seconds per work unit give 0.5 + 1 = 1.5 work units per hour, and only then are their points
    // added.
    const auto drawPass = [&] {
        double total = 0;
        for (const auto& [record, figures] : pass)
            if (Statistics::HasValidFigures(figures, realTime))
                total += 3600.0 / Statistics::SecondsPerWorkUnit(figures, realTime);
        for (const auto& [record, figures] : pass)
            if (ClientDisplays* displays = record ? ClientDisplays::Of(*record) : nullptr)
                TGraphPage::AddPoint(displays->History, figures, realTime, total);
        pass.clear();
    };
    // A pass is a run of samples with the same time, so they must arrive in order of time. With
    // times 100, 100, 160 the third sample draws the pass of two and begins the next.
    qint64 taken = since;
    store.ForEachSample(since, std::numeric_limits<qint64>::max(), [&](const HistorySample& s) {
        if (s.taken != taken)
            drawPass();
        taken = s.taken;
        // A client removed since has no line, but its share of the total was in every point.
        ClientSample* record = records.value(s.location);
        ClientSample figures;
        figures.Progress = s.progress;
        figures.CpuSeconds = s.cpuSeconds;
        figures.RealSeconds = s.realSeconds;
        figures.SampleState = s.good ? 2 : 0;
        figures.GraphColor = record ? record->GraphColor : clNone;
        pass.emplace_back(record, std::move(figures));
        return true;
    });
    // The last pass has no later sample to set off its drawing.
    drawPass();
}

void TMainForm::RecordPass(bool stopping)
{
    if (!m_history.Keeping())
        return;
    HistoryPass pass = m_history.TakePass(Clients, Services.Now(), stopping);
    pass.told = m_alerts->ToldChange();
    if (!pass.finished.empty()) {
        if (m_unitsState == UnitsState::Shown)
            TabHistory->AddUnits(pass.finished, ToDateTime(Services.Now()).date());
        else if (m_unitsState == UnitsState::Loading)
            m_unitsWhileLoading.insert(m_unitsWhileLoading.end(), pass.finished.begin(),
                                       pass.finished.end());
    }
    m_history.Write(std::move(pass));
}

void TMainForm::TabHistoryEnter()
{
    TabHistory->RefreshChart();
    if (m_unitsState != UnitsState::NotLoaded)
        return;
    if (!m_history.Keeping()) {
        TabHistory->SetStatus(u"No history is kept."_s);
        return;
    }
    LoadWorkUnits();
}

// The work units of the page's days are read on the history's own thread: a year of a thousand
// clients is more than the window should wait for.
void TMainForm::LoadWorkUnits()
{
    m_unitsState = UnitsState::Loading;
    m_unitsWhileLoading.clear();
    const QDate today = ToDateTime(Services.Now()).date();
    const qint64 since = StartOfDay(today.addDays(1 - THistoryPage::DaysShown));
    const MainThreadLink link = Dispatcher.Link();
    m_history.Run([this, link, since, today](HistoryStore* store) {
        std::vector<FinishedWorkUnit> units;
        if (store)
            units = store->WorkUnits(since, std::numeric_limits<qint64>::max());
        link.Post([this, today, units = std::move(units)]() mutable {
            units.insert(units.end(), m_unitsWhileLoading.begin(), m_unitsWhileLoading.end());
            m_unitsWhileLoading.clear();
            m_unitsState = UnitsState::Shown;
            TabHistory->SetUnits(std::move(units), today);
        });
    });
}

void TMainForm::ExportHistoryClick(QDate from, QDate to)
{
    if (!m_history.Keeping()) {
        ShowMessage(u"No history is kept."_s);
        return;
    }
    if (to < from)
        std::swap(from, to);
    const QString suggested = QDir::home().filePath(
        u"vantorel-history-%1-%2.csv"_s.arg(from.toString(Qt::ISODate), to.toString(Qt::ISODate)));
    const QString path =
        Services.ChooseSaveFile ? Services.ChooseSaveFile(this, suggested) : QString();
    if (path.isEmpty())
        return;
    TabHistory->ExportButton->setEnabled(false);
    const qint64 since = StartOfDay(from);
    const qint64 until = StartOfDay(to.addDays(1));
    const MainThreadLink link = Dispatcher.Link();
    m_history.Run([this, link, path, since, until](HistoryStore* store) {
        const QString failure = ExportHistoryFile(store, path, since, until);
        link.Post([this, path, failure] {
            TabHistory->ExportButton->setEnabled(true);
            ShowMessage(failure.isEmpty() ? u"The history was written to %1."_s.arg(
                                                QDir::toNativeSeparators(path))
                                          : failure);
        });
    });
}

void TMainForm::ForgetRemovedClientsClick()
{
    if (!m_history.Keeping())
        return;
    if (!Services.Confirm ||
        !Services.Confirm(this, u"Delete the history of every client that is no longer in the "
                                u"list?"_s))
        return;
    QStringList keep;
    for (int row = 1; row <= Clients.ClientCount(); ++row)
        keep << Clients.Cell(ClientTable::LocationColumn, row);
    m_history.Run([keep](HistoryStore* store) {
        if (store)
            store->ForgetClientsExcept(keep);
    });
    LoadWorkUnits();
}
