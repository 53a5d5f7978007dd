/*
 * Tunes glibc's allocator; built against another C library, both functions do nothing.
 */
#include "ProcessMemory.h"

#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void KeepFewAllocationArenas()
{
#if defined(__GLIBC__)
    // Even an empty value counts as set.
    if (!std::getenv("MALLOC_ARENA_MAX"))
        ::mallopt(M_ARENA_MAX, 2);
#endif
}

void GiveBackFreedMemory()
{
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}
