#include "TSearchForm.h"

#include "BoincComputers.h"
#include "SearchPictures.h"
#include "ShareTreeView.h"

#include <QPointer>
#include <QTreeWidgetItem>
#include <QUrl>

#include <thread>

using namespace Qt::StringLiterals;

namespace {
// A client's port that has not answered by then is taken as closed: the branch shows what
// answers, and a computer that is off must not keep its place empty for long.
constexpr std::chrono::milliseconds ProbeTimeout{3000};

// The host of a server named by hand ("name", "name:port" or "[address]:port"); its port is
// the share server's, never the BOINC client's.
QString HostOfServer(const QString& server)
{
    return QUrl(u"//"_s + server).host();
}
} // namespace

std::shared_ptr<BoincComputers> TSearchForm::Boinc()
{
    if (!Services.Boinc)
        Services.Boinc = std::make_shared<BoincComputers>(BoincComputers::ThisComputersPassword());
    return Services.Boinc;
}

void TSearchForm::ListBoincClients()
{
    ++m_boincListing;
    const QString here = Services.HostName ? Services.HostName() : QString();
    // This computer's client takes connections on loopback only, unless told otherwise.
    QList<std::pair<QString, QString>> hosts{
        {here.isEmpty() ? u"localhost"_s : here, u"localhost"_s}};
    for (const QString& server : m_namedServers) {
        const QString host = HostOfServer(server);
        if (!host.isEmpty())
            hosts.append({host, host});
    }
    for (const auto& [caption, host] : hosts)
        ProbeBoinc(caption, host);
}

void TSearchForm::ProbeBoinc(const QString& caption, const QString& host)
{
    QPointer<TSearchForm> self(this);
    const MainThreadLink link = Dispatcher.Link();
    const int listing = m_boincListing;
    // A thread each: a computer that is off, or a name that does not resolve, holds up only its
    // own entry.
    std::thread([self, link, listing, caption, host, port = Services.BoincPort] {
        if (!BoincComputers::Answers(host, port, ProbeTimeout))
            return;
        BoincSlot computer;
        computer.host = host;
        computer.port = port;
        const QString location = u"boinc://"_s + computer.Computer() + u'/';
        link.Post([self, listing, caption, location] {
            if (self && self->m_boincListing == listing && self->isVisible())
                self->AddBoincComputer(caption, location);
        });
    }).detach();
}

void TSearchForm::AddBoincComputer(const QString& caption, const QString& location)
{
    if (!m_boincBranch) {
        m_boincBranch = AddNode(Root(), u"BOINC clients"_s, imgNetwork, true);
        m_boincBranch->setData(0, LocationRole, u"boinc://"_s);
    }
    for (int i = 0; i < m_boincBranch->childCount(); ++i)
        if (LocationOf(m_boincBranch->child(i)).compare(location, Qt::CaseInsensitive) == 0)
            return;
    QTreeWidgetItem* node = AddNode(m_boincBranch, caption, imgComputer, true, location);
    // A branch ticked whole takes its new computer along.
    if (const NodeCheckBox* branch = BoxOf(m_boincBranch); branch && branch->CheckState == Checked)
        CheckSubtree(node, true);
}

QString TSearchForm::SuggestedName(const QTreeWidgetItem* found) const
{
    const std::optional<BoincSlot> slot = BoincSlot::Of(LocationOf(found));
    if (!slot)
        return QString();
    for (const QTreeWidgetItem* up = found->parent(); up; up = up->parent())
        if (up->parent() == m_boincBranch && m_boincBranch)
            return up->text(0) + u" slot "_s + QString::number(slot->slot);
    return slot->host + u" slot "_s + QString::number(slot->slot);
}
