// The main window's client commands: add, edit and delete.
#include "TMainForm.h"

#include "AppWindows.h"
#include "PathExpansion.h"
#include "SearchPictures.h"
#include "ShareTreeView.h"
#include "TOKRightDlg.h"
#include "TSearchForm.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QSet>
#include <QTreeWidgetItemIterator>

using namespace Qt::StringLiterals;

void TMainForm::ClientBrowseButtonClick(QObject* sender)
{
    // The design's "c:\Program Files\" has no counterpart here; clients live in users' folders.
    const QString file = Services.ChooseFile(this, QDir::homePath());
    if (file.isEmpty())
        return;
    if (Clients.ClientPathUsed(file)) {
        ShowMessage(u"Seti client already listed - not added."_s);
        return;
    }
    if (!QFileInfo::exists(file)) {
        ShowMessage(u"No SETI found here ?"_s);
        return;
    }
    Clients.AddClientRow(QString(), DirectoryPart(ExpandPath(file)));
    Timer1Timer(sender);
}

void TMainForm::ClientEditButtonClick()
{
    const int Y = Clients.CurrentRow();
    if (Y < 1 || Y > Clients.ClientCount()) {
        if (Y == Clients.RowCount() - 1)
            ClientBrowseButtonClick(this);
        return;
    }
    if (Clients.Sample(Y) && Clients.Sample(Y)->Kind == ClientKind::BoincTask) {
        ShowMessage(u"A BOINC task is watched through its computer - edit the computer."_s);
        return;
    }
    TOKRightDlg* dialog = OKRightDlg;
    dialog->NameEdit->setText(Clients.Cell(ClientTable::NameColumn, Y));
    dialog->PathEdit->setText(Clients.Cell(ClientTable::LocationColumn, Y));
    const std::shared_ptr<ClientSample> sample = Clients.Sample(Y);
    if (sample)
        dialog->GraphColor = sample->GraphColor;
    dialog->OriginalPath = dialog->PathEdit->text();
    dialog->CheckDirectory = [this](const QString& directory, std::function<void(bool)> done) {
        const MainThreadLink link = Dispatcher.Link();
        link.RunInBackground(
            [link, directory, check = Services.DirectoryHoldsClient, done = std::move(done)] {
                const bool holds = check(directory);
                link.Post([done, holds] { done(holds); });
            },
            tpLowest);
    };
    if (Services.ExecDialog(dialog) != QDialog::Accepted)
        return;
    // The row may have moved while the dialog was open (a search hand-over, say): follow the
    // record, and give up if its row is gone.
    const int row = sample ? Clients.RowOfSample(sample.get()) : Y;
    if (row < 1)
        return;

    const QString name = dialog->NameEdit->text();
    if (name != Clients.Cell(ClientTable::NameColumn, row)) {
        if (Clients.ClientNameUsed(name))
            ShowMessage(u"Name already used - not changed."_s);
        else
            Clients.SetCell(ClientTable::NameColumn, row, name);
    }
    const QString path = dialog->PathEdit->text();
    if (path != Clients.Cell(ClientTable::LocationColumn, row)) {
        if (!dialog->PathHoldsClient.value_or(false))
            ShowMessage(u"No Seti clients there - not changed."_s);
        else if (Clients.ClientPathUsed(path))
            ShowMessage(u"Client already used - not changed."_s);
        else
            Clients.SetCell(ClientTable::LocationColumn, row, path);
    }
    if (sample)
        sample->GraphColor = dialog->GraphColor;
}

void TMainForm::ClientDelButtonClick()
{
    const auto& sample = Clients.Sample(Clients.CurrentRow());
    if (sample && sample->Kind == ClientKind::BoincTask) {
        ShowMessage(u"A BOINC task leaves when its computer is done with it - delete its "
                    u"computer to stop watching it."_s);
        return;
    }
    Clients.ClientDelButtonClick();
}

void TMainForm::ClientSearhButtonClick()
{
    if (!SearchForm)
        return;
    const bool hadCursor = testAttribute(Qt::WA_SetCursor);
    const QCursor remembered = cursor();
    setCursor(Qt::WaitCursor);
    // Centred on this window, wherever it stands.
    SearchForm->move(frameGeometry().center() - SearchForm->rect().center());
    if (Services.ExecDialog(SearchForm) == QDialog::Accepted) {
        // Added in one step, however many were found; a directory found twice (under two
        // searched nodes) becomes one client.
        std::vector<ClientTable::NewClient> found;
        QSet<QString> taken;
        for (QTreeWidgetItemIterator it(SearchForm->TreeView1); *it; ++it) {
            if (PictureOf(*it) != imgFound)
                continue;
            const QString directory = LocationOf(*it);
            const QString key = DirectoryKey(directory);
            if (!taken.contains(key) && !Clients.ClientPathUsed(directory)) {
                taken.insert(key);
                found.push_back({SearchForm->SuggestedName(*it), directory, std::nullopt});
            }
        }
        Clients.AddClientRows(found);
        // New clients are read at once, as one added by hand is, not a whole interval later.
        if (!found.empty())
            Timer1Timer(this);
    }
    if (hadCursor)
        setCursor(remembered);
    else
        unsetCursor();
}
