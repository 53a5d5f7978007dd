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

// The server name of a network path: the text after "smb://" up to the next '/', or to the end.
QString ServerOfNetworkPath(const QString& path);
