/*
 * Gives tests the value of DebugSwitch through a function call.
 */
#pragma once

#include "DebugSwitch.h"

inline bool DebugSwitchOn()
{
    return DebugSwitch;
}
