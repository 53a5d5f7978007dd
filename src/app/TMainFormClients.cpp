// The main window's client commands: add, edit and delete.
#include "TMainForm.h"

#include "AppWindows.h"
#include "BoincComputers.h"
#include "PathExpansion.h"
#include "SearchPictures.h"
#include "ShareTreeView.h"
#include "TAddClientDlg.h"
#include "TOKRightDlg.h"
#include "TSearchForm.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QSet>
#include <QTreeWidgetItemIterator>

using namespace Qt::StringLiterals;

namespace {
// What a location holds, looked at off the main thread: a dead mount or a silent computer keeps
// this waiting, never the window.
LocationCheck LookAt(const TypedLocation& what, const MainFormServices& services,
                     const std::function<bool()>& cancelled)
{
    // A rejected location comes back with a sentence for the user in refusal; an accepted folder
    // or share leaves refusal as it started. The steps run from cheap to slow, and each one
    // returns as soon as the answer is settled.
    LocationCheck check;
    check.location = what.location;
    if (what.kind == TypedLocation::Computer) {
        const BoincComputerCheck computer = services.CheckComputer
                                                ? services.CheckComputer(what.location, cancelled)
                                                : BoincComputerCheck{};
        check.refusal = computer.text;
        check.name = computer.hostName;
        return check;
    }
    QString folder = what.location;
    // A client's file names its folder.
    if (what.kind == TypedLocation::Folder
            ? QFileInfo(folder).isFile()
            : folder.endsWith(u".sah/"_s) || folder.endsWith(u"/boinc_task_state.xml/"_s))
        folder = DirectoryPart(folder.endsWith(u'/') ? folder.chopped(1) : folder);
    if (!folder.endsWith(u'/'))
        folder += u'/';
    // From here on the caller gets the folder, not what was typed, and this is the location that
    // ends up in the client table.
    check.location = folder;
    // Tested before the client lookup so that a mistyped folder gets its own message. Shares skip
    // this, because QFileInfo looks at local file systems.
    if (what.kind == TypedLocation::Folder && !QFileInfo(folder).isDir()) {
        check.refusal = u"There is no folder %1."_s.arg(folder);
        return check;
    }
    if (services.DirectoryHoldsClient && services.DirectoryHoldsClient(folder))
        return check;
    // Reached only when no client was found; the cases differ just in which explanation fits.
    if (what.kind == TypedLocation::Folder && QFileInfo::exists(folder + u"client_state.xml"_s))
        check.refusal = u"%1 is a BOINC client's data folder: add its computer instead, as "
                        u"localhost or localhost:PORT."_s.arg(folder);
    else if (what.kind == TypedLocation::Share)
        check.refusal = u"No client at %1: it holds no user_info.sah, or its server does not "
                        u"answer."_s.arg(folder);
    else
        check.refusal = u"No client in %1: it holds no user_info.sah."_s.arg(folder);
    return check;
}
} // namespace

void TMainForm::ClientBrowseButtonClick(QObject* sender)
{
    TAddClientDlg dialog(this);
    dialog.ChooseFile = Services.ChooseFile;
    dialog.Listed = [this](const QString& location) { return Clients.ClientPathUsed(location); };
    // The background task holds copies of the services and a link to the dispatcher, not the
    // window itself, so it reads no window member off the main thread. The answer is posted back
    // through the link, and done therefore runs on the main thread. The shared flag lets the
    // dialog cancel a look that is still waiting.
    dialog.Check = [this](const QString& typed, std::shared_ptr<std::atomic<bool>> cancelled,
                          std::function<void(LocationCheck)> done) {
        const MainThreadLink link = Dispatcher.Link();
        link.RunInBackground(
            [link, what = TypedLocation::Of(typed), services = Services, cancelled,
             done = std::move(done)] {
                LocationCheck check =
                    LookAt(what, services, [cancelled] { return cancelled->load(); });
                link.Post([done, check = std::move(check)] { done(check); });
            },
            tpLowest);
    };
    if (Services.ExecDialog(&dialog) != QDialog::Accepted)
        return;
    const LocationCheck& found = dialog.Checked();
    // The location found is tested, not the text typed, as the two can differ: a path to a file
    // has become its folder by now, and that folder may already be listed.
    if (Clients.ClientPathUsed(found.location)) {
        ShowMessage(u"Seti client already listed - not added."_s);
        return;
    }
    Clients.AddClientRow(ComputerName(found), found.location);
    Timer1Timer(sender);
}

QString TMainForm::ComputerName(const LocationCheck& found) const
{
    QString rest;
    const std::optional<BoincSlot> computer = BoincSlot::ComputerOf(found.location, &rest);
    // Folders, shares and locations with something after the computer part keep the name as LookAt
    // left it.
    if (!computer || !rest.isEmpty())
        return found.name;
    // Clients on one computer, told apart by their ports.
    const QString name = found.name.isEmpty() ? computer->host : found.name;
    // With no name given, host alpha on the default port becomes "alpha", but on port 4000 it
    // becomes "alpha:4000". A computer that gave its name keeps it bare on any port, unless
    // another client already uses it.
    if (!Clients.ClientNameUsed(name) &&
        (computer->port == BoincSlot::DefaultPort || !found.name.isEmpty()))
        return name;
    return name + u':' + QString::number(computer->port);
}

void TMainForm::ClientEditButtonClick()
{
    const int Y = Clients.CurrentRow();
    if (Clients.ClientCount() == 0) {
        ShowMessage(u"There is no client to edit: add one with Add Client."_s);
        return;
    }
    // Clients fill rows 1 to ClientCount. Outside them only the table's last row does anything:
    // editing it starts adding a client.
    if (Y < 1 || Y > Clients.ClientCount()) {
        if (Y == Clients.RowCount() - 1)
            ClientBrowseButtonClick(this);
        return;
    }
    if (Clients.Sample(Y) && Clients.Sample(Y)->Kind == ClientKind::BoincTask) {
        ShowMessage(u"A BOINC task is watched through its computer - edit the computer."_s);
        return;
    }
    // This dialog is shared and outlives the call, so its fields are filled from the row at each
    // opening.
    TOKRightDlg* dialog = OKRightDlg;
    dialog->NameEdit->setText(Clients.Cell(ClientTable::NameColumn, Y));
    dialog->PathEdit->setText(Clients.Cell(ClientTable::LocationColumn, Y));
    // Holding the record keeps it alive while the dialog is open, so its address can still
    // identify the row afterwards, even if the client was removed meanwhile.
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
    // Name, path and colour are applied independently: a refused name does not hold back the
    // others. An unchanged name skips the test for use, which its own row would fail.
    if (name != Clients.Cell(ClientTable::NameColumn, row)) {
        if (Clients.ClientNameUsed(name))
            ShowMessage(u"Name already used - not changed."_s);
        else
            Clients.SetCell(ClientTable::NameColumn, row, name);
    }
    const QString path = dialog->PathEdit->text();
    if (path != Clients.Cell(ClientTable::LocationColumn, row)) {
        // A path whose check has given no answer counts as holding no client.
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
    // Without a cursor of its own, the window reports an inherited one. Setting that back would
    // pin it, so the flag decides between restoring and unsetting.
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
            // ClientPathUsed knows only rows already in the table, and these are added after the
            // loop; taken catches repeats within this search.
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
