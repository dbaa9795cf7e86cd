#pragma once

#include <string>

namespace vantorel::TimeTagline {

// How long a cleanup took: "0.4 seconds" below one second (never less than
// 0.1), then whole seconds ("1 second", "12 seconds") and from a minute on
// minutes and seconds ("62m 5s"); there is no hour unit.
std::string timeText(double seconds);

}  // namespace vantorel::TimeTagline
