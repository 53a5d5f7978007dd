// The look at a BOINC computer the user names: what answers there, whether it lets us in, and
// its own name.
#include "BoincComputers.h"

#include "BoincProbe.h"
#include "BoincReply.h"

using namespace Qt::StringLiterals;

// Probes the address first, which sorts out silence, a closed door and strangers, then asks for
// the host's information until a reply comes, the request fails for another reason than the
// password, or no password is to be had.
BoincComputerCheck BoincComputers::Check(const QString& location,
                                         const std::function<bool()>& cancelled)
{
    using Failure = BoincComputerReading::Failure;
    BoincComputerCheck check;
    const std::optional<BoincSlot> slot = BoincSlot::ComputerOf(location);
    if (!slot) {
        check.failure = Failure::NoAnswer;
        check.text = u"\"%1\" is not a BOINC computer's location."_s.arg(location);
        return check;
    }
    const QString name = slot->Computer();
    switch (BoincProbe::Ask(slot->host, slot->port, GreetingTimeout)) {
    case BoincProbe::Answer::Nothing:
        check.failure = Failure::NoAnswer;
        check.text = u"Nothing answers at %1: no BOINC client listens there, or the way to it "
                     u"is closed."_s.arg(name);
        return check;
    case BoincProbe::Answer::ClosedAtOnce:
        // Shares NoAnswer with a silent address; only the text tells the two apart.
        check.failure = Failure::NoAnswer;
        check.text = u"The BOINC client at %1 closes every connection from this computer: "
                     u"name this computer in its remote_hosts.cfg."_s.arg(name);
        return check;
    case BoincProbe::Answer::NotBoinc:
        check.failure = Failure::BadReply;
        check.text = u"Something answers at %1, but it is not a BOINC client."_s.arg(name);
        return check;
    case BoincProbe::Answer::Boinc:
        break;
    }
    // The user asked for this computer: a password given up on before is asked for again.
    ForgetRefusal(location);
    // The same entry the readings use, so a password given during this look serves them too.
    const std::shared_ptr<Computer> computer = ComputerOf(*slot);
    for (;;) {
        BoincConnection::Failure kind = BoincConnection::Failure::None;
        // The connection is locked for this one request only, so it is free for other readings
        // while the user is being asked below.
        const std::optional<QByteArray> reply =
            AskAlone(computer, *slot, "<get_host_info/>", check.text, &kind);
        if (reply) {
            const std::optional<QString> host = BoincReply::HostName(*reply);
            check.failure = host ? Failure::None : Failure::BadReply;
            // Emptied on success, since an earlier refused round may have left its failure here.
            check.text = host ? QString()
                              : u"The BOINC client at %1 answered in a way no BOINC client "
                                u"does."_s.arg(name);
            check.hostName = host.value_or(QString());
            return check;
        }
        // Only a refused password is worth another round; a malformed reply stays BadReply and all
        // other failures become NoAnswer.
        if (kind != BoincConnection::Failure::WrongPassword) {
            check.failure =
                kind == BoincConnection::Failure::BadReply ? Failure::BadReply : Failure::NoAnswer;
            check.text = u"The BOINC client at %1 stopped answering."_s.arg(name);
            return check;
        }
        // When a password was given, the loop sends the request again; a wrong one leads back
        // here, and the loop ends once the wait brings none.
        if (!AwaitPassword(computer, cancelled)) {
            check.failure = Failure::PasswordRefused;
            check.text = WrongPassword(computer)
                             ? u"Wrong password for the BOINC client at %1."_s.arg(name)
                             : u"The BOINC client at %1 needs its password."_s.arg(name);
            return check;
        }
    }
}
