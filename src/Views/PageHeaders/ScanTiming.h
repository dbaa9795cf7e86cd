#pragma once

#include <optional>
#include <string>

#include "Platform/Clock.h"

namespace vantorel::PageHeaders {

// "m:ss" after rounding up to whole seconds; minutes are not wrapped into
// hours, so 3,725 seconds read "62:05".
std::string durationText(double seconds);

// The scan timing label's memory: when the running scan was first seen and
// how long the last complete scan took. One per step: a later scan of the
// same step counts down from the previous duration, then counts up once it
// runs over.
class ScanTiming {
public:
    // The label appears; a scan already running is counted from now, not
    // from its real start, which the label never saw.
    void appear(bool isScanning, Date now);
    // The caller's scanning flag changed. A scan that ends without being
    // complete (cancelled) leaves the previous duration as it was.
    void scanningChanged(bool isScanning, bool isComplete, Date now);

    // What the label shows: the running text, "100% complete" after a
    // complete scan, or nothing (empty).
    std::string text(bool isScanning, bool isComplete, Date now) const;
    bool showsCompletion(bool isScanning, bool isComplete) const;
    bool isCounting(bool isScanning) const { return isScanning && startedAt_.has_value(); }

    std::optional<Date> startedAt() const { return startedAt_; }
    std::optional<double> previousDuration() const { return previousDuration_; }

private:
    std::optional<Date> startedAt_;
    std::optional<double> previousDuration_;
};

}  // namespace vantorel::PageHeaders
