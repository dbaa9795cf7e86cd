#pragma once

#include <chrono>
#include <ctime>

#include "Platform/Clock.h"

namespace vantorel {

// A date the file system gave (a status's access, change or modification
// time).
inline Date fileDate(const timespec& time) {
    return Date(std::chrono::duration_cast<Date::duration>(std::chrono::seconds(time.tv_sec) +
                                                           std::chrono::nanoseconds(time.tv_nsec)));
}

}  // namespace vantorel
