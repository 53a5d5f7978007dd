#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

struct stat;

// Local file names are bytes; this program holds them as text. A name in valid UTF-8 is its
// text; each byte that is not part of a valid UTF-8 sequence stands in the text as the lone
// low surrogate U+DC00 + byte, a code unit no valid name decodes to. So every name, valid
// UTF-8 or not, turns into text and back into exactly its bytes, and a location keeps them.
namespace LocalFileName {
// The text of a name's bytes, written over out (whose buffer is reused).
void Decode(QByteArrayView bytes, QString* out);
QString Decode(QByteArrayView bytes);
// The bytes a text stands for.
QByteArray Encode(QStringView text);

// open(2) and stat(2) of an absolute path's bytes, also past the longest path the system takes
// in one call: such a path is opened a part at a time, each relative to the one before. -1 and
// errno as the calls themselves.
int Open(const QByteArray& path, int flags);
int Stat(const QByteArray& path, struct stat* info);
// Whether something exists at a local path (given as text).
bool Exists(const QString& path);
} // namespace LocalFileName
