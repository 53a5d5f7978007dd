// libFuzzer target: client names survive the settings store's key-name escaping.
#include "TRegistry.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString name =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString encoded = EncodeKeyName(name);
    if (encoded.contains(u'/') || encoded.contains(u'\\'))
        std::abort(); // a separator would split the key
    if (DecodeKeyName(encoded) != name)
        std::abort();
    return 0;
}
