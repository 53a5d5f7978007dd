#pragma once

#include "BoincReply.h"

#include <QByteArray>

#include <optional>
#include <vector>

// A quick reader of get_results replies as BOINC clients write them: plain ASCII elements with
// text, no attributes, declarations or other markup. It reads what BoincReply::Results reads, the
// same way; a reply in any other form it declines (nullopt), and the full XML reader reads it.
// A busy computer's reply is thousands of figures a second; this reads them without building
// a token for each.
std::optional<std::vector<BoincTask>> ScanResults(const QByteArray& reply, bool* declined);
