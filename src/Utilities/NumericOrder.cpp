/*
 * Walks both texts in step, comparing whole digit runs when both sides stand at a digit and single
 * bytes otherwise; the first difference decides.
 */
#include "Utilities/NumericOrder.h"

#include <algorithm>

namespace vantorel {

namespace {
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
}  // namespace

int compareNumerically(std::string_view a, std::string_view b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            size_t endA = i, endB = j;
            while (endA < a.size() && isDigit(a[endA])) ++endA;
            while (endB < b.size() && isDigit(b[endB])) ++endB;
            // Compare the runs as numbers without overflow: drop leading
            // zeros, then the longer run is the larger number.
            auto digitsA = a.substr(i, endA - i), digitsB = b.substr(j, endB - j);
            // For a run of zeros the search gives npos, so min caps the cut at the run's length:
            // "0" and "00" both become empty and tie.
            digitsA.remove_prefix(std::min(digitsA.find_first_not_of('0'), digitsA.size()));
            digitsB.remove_prefix(std::min(digitsB.find_first_not_of('0'), digitsB.size()));
            if (digitsA.size() != digitsB.size()) return digitsA.size() < digitsB.size() ? -1 : 1;
            if (const int order = digitsA.compare(digitsB); order != 0) return order < 0 ? -1 : 1;
            i = endA;
            j = endB;
        } else {
            // Unsigned, so bytes above 127 sort after ASCII even where char is signed.
            if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]) ? -1 : 1;
            ++i;
            ++j;
        }
    }
    // A text that runs out first is lower: "1.0" before "1.0.1". A result of 0 does not mean
    // identical texts: "1.01" and "1.1" tie.
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

}  // namespace vantorel
