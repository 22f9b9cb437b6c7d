// A value of the process's /proc/self/status, such as "VmRSS:" in kB; -1 when absent.
#pragma once

#include <cstring>
#include <fstream>
#include <string>

inline long status_kb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::stol(line.substr(std::strlen(key) + 1));
    return -1;
}
