#pragma once

// Fixed when the program is built (CMake option VANTOREL_DEBUG_SWITCH); off by default. When on,
// the "Debug Window" button shows and diagnostic lines are written to the debug log.
#ifdef VANTOREL_DEBUG_SWITCH
constexpr bool DebugSwitch = true;
#else
constexpr bool DebugSwitch = false;
#endif
