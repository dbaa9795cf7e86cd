#pragma once

#include <variant>
#include <vector>

#include "Models/DeveloperFindings.h"
#include "Utilities/EventStream.h"

namespace vantorel::fixtures {

// Every event of a developer stream, once it has ended.
inline std::vector<DeveloperScanEvent> drain(EventStream<DeveloperScanEvent> stream) {
    std::vector<DeveloperScanEvent> events;
    while (auto event = stream.next()) events.push_back(std::move(*event));
    return events;
}

// The events of one kind, in order.
template <typename Kind>
std::vector<Kind> eventsOf(const std::vector<DeveloperScanEvent>& events) {
    std::vector<Kind> found;
    for (const auto& event : events)
        if (const auto* one = std::get_if<Kind>(&event)) found.push_back(*one);
    return found;
}

}  // namespace vantorel::fixtures
