#pragma once

#include <QString>

// The full form of a path: absolute (against the current directory) and lexically normalised,
// without resolving symbolic links. A trailing '/' is kept. Network URLs (smb://) are returned
// as they are.
QString ExpandPath(const QString& path);

// Everything up to and including the last '/': the directory part of a file name. Empty when
// the text holds no '/'.
QString DirectoryPart(const QString& path);

// True for an smb:// URL, the form network paths take here.
bool IsNetworkPath(const QString& path);
// A task slot of a BOINC client read over its RPC port: "boinc://HOST[:PORT]/slot/N/".
bool IsBoincPath(const QString& location);

// The server name of a network path: the text after "smb://" up to the next '/', or to the end.
QString ServerOfNetworkPath(const QString& path);

// A name from a listing as it goes into an smb:// URL: every byte outside the unreserved set
// percent-encoded, so that the server receives the name as it is ("%41" stays "%41", never "A").
QString NetworkPathName(const QString& name);

// What tells two client directories apart: local paths by every byte (letter case included),
// smb:// locations by their scheme and host ignoring case and the rest, escapes decoded, as
// written. Equal keys name the same directory.
QString DirectoryKey(const QString& location);

// A location as the user reads it: an smb:// URL with its escapes decoded, a local path as it is.
QString DisplayPath(const QString& location);
