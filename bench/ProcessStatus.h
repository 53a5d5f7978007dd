#pragma once

#include <fstream>
#include <string>

// A numeric field of /proc/self/status ("Threads", "VmRSS" in KiB), or -1.
inline long StatusField(const char* name)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(name) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0)
            return std::stol(line.substr(prefix.size()));
    }
    return -1;
}
