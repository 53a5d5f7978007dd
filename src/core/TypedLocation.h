#pragma once

#include <QString>

// What a location typed or pasted into "Add Client" names, before anything is looked at: a
// folder on this computer, a folder of a share, or a BOINC computer. Pure: no file or network
// is touched here.
struct TypedLocation
{
    enum Kind
    {
        Refused, // not a location; refusal says why
        Folder,  // an absolute path on this computer (a file's name is left for the check)
        Share,   // smb://server/share/folder/
        Computer // boinc://HOST:PORT/
    };
    Kind kind = Refused;
    QString location;
    QString refusal;

    // Takes a folder or file path ("~" expanded, file:// URLs too), an smb:// URL, a boinc://
    // location (a slot's collapses to its computer) or HOST[:PORT] alone, which names a BOINC
    // computer, on BOINC's port when none is given. Blanks and quotes around it are dropped.
    static TypedLocation Of(const QString& typed);
};

// What the look at a location found: the client's location and a name for it, or why it is no
// client, in one sentence.
struct LocationCheck
{
    QString location;
    QString name; // a BOINC computer's own name for itself; empty for the usual name
    QString refusal;
    bool HoldsClient() const { return refusal.isEmpty(); }
};
