#pragma once

#include <string_view>

namespace vantorel {

// Version-like ordering of texts: runs of ASCII digits compare by their
// value, every other character by its byte, no locale and no case folding.
// "1.0.9" comes before "1.0.10", revision 999 before 1000.
int compareNumerically(std::string_view a, std::string_view b);
inline bool isNumericallyLower(std::string_view a, std::string_view b) {
    return compareNumerically(a, b) < 0;
}

}  // namespace vantorel
