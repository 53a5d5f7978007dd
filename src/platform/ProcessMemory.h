#pragma once

// How the program's memory is kept by the C library.

// Few allocation arenas, before any thread starts. The C library gives each new thread an arena
// of its own, up to eight per core, and keeps what was freed in it for that arena's next
// allocations: samplers run on whichever pool thread is free, so a large reply parsed once on
// each of twenty threads would stay twenty times. The program's threads mostly wait on disks
// and sockets, and lose nothing by sharing. A MALLOC_ARENA_MAX the user set holds.
void KeepFewAllocationArenas();

// Gives the pages of freed memory back to the system. Cheap enough after a large buffer is
// freed; not for every small one. Any thread.
void GiveBackFreedMemory();
