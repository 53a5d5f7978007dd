/*
 * Scales fractions and seconds to integers, packs them as varints, and reads blobs of them back in
 * groups of five.
 */
#include "HistoryCodec.h"

#include <algorithm>
#include <cmath>

namespace HistoryCodec {
qint64 Ppm(double fraction)
{
    // NaN and infinity become 0, since llround has no defined result for them; the clamp keeps the
    // product within qint64.
    return std::isfinite(fraction) ? std::llround(std::clamp(fraction, -1e6, 1e6) * 1e6) : 0;
}

qint64 Milliseconds(double seconds)
{
    return std::isfinite(seconds) ? std::llround(std::clamp(seconds, -1e12, 1e12) * 1e3) : 0;
}

void PutNumber(QByteArray& out, qint64 value)
{
    // The shift by 63 gives all ones for a negative value, so -1 becomes 1 and 1 becomes 2.
    quint64 v = (quint64(value) << 1) ^ quint64(value >> 63);
    do {
        const char low = char(v & 0x7f);
        v >>= 7;
        out.append(v ? char(low | 0x80) : low);
    } while (v);
}

bool TakeNumber(const QByteArray& in, qsizetype& at, qint64& value)
{
    quint64 v = 0;
    for (int shift = 0; at < in.size() && shift < 64; shift += 7) {
        const auto byte = quint8(in[at++]);
        v |= quint64(byte & 0x7f) << shift;
        if (!(byte & 0x80)) {
            value = qint64(v >> 1) ^ -qint64(v & 1);
            return true;
        }
    }
    return false;
}

std::vector<std::array<qint64, 5>> Groups(const QByteArray& blob)
{
    std::vector<std::array<qint64, 5>> groups;
    std::array<qint64, 5> group{};
    qsizetype at = 0;
    for (;;) {
        for (qint64& field : group)
            if (!TakeNumber(blob, at, field))
                return groups;
        // Reached only with all five fields read, so a partial group is dropped.
        groups.push_back(group);
    }
}
} // namespace HistoryCodec
