#pragma once

#include "TextFileReader.h"

#include <QString>

// Clients in folders of this computer's own file systems (a network mount among them).

// Reads a client's file: one read of the whole file, capped at MaxStateFileBytes. A path that
// is not absolute fails without being read.
FileReadResult ReadStateFile(const QString& path);

// Whether the folder (its path ending in '/') holds a classic client or a task slot.
bool LocalFolderHoldsClient(const QString& directory);
