// libFuzzer target: every file name, UTF-8 or not, turns into text and back into its bytes.
#include "LocalFileName.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (LocalFileName::Encode(LocalFileName::Decode(bytes)) != bytes)
        std::abort();
    return 0;
}
