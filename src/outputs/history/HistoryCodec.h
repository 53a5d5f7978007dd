#pragma once

#include <QByteArray>

#include <array>
#include <vector>

// How the history packs its figures into blobs: integers in as few bytes as they need, so that
// a year of a thousand clients stays small.
namespace HistoryCodec {
qint64 Ppm(double fraction);
qint64 Milliseconds(double seconds);
// Signed numbers as LEB128 varints of their zigzag form: small magnitudes take one byte.
void PutNumber(QByteArray& out, qint64 value);
// Reads the next number; false at the end or on a number cut short.
bool TakeNumber(const QByteArray& in, qsizetype& at, qint64& value);
// The numbers of a blob in groups of five. A pass holds, per client: its id, whether its reading
// was good, progress, CPU and real seconds. An hour holds, per client: its id, samples, good
// samples, last progress and CPU. A blob cut short loses its last group only.
std::vector<std::array<qint64, 5>> Groups(const QByteArray& blob);
} // namespace HistoryCodec
