/*
 * Runs a cache scan to its end and picks out of the recorded events what a test wants to check.
 * `scan` collects the whole stream into a vector through `drain`, and the other functions filter
 * such a vector without changing it, so one scan can be examined several ways.
 */
#pragma once

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "Services/Junk/CacheScanner.h"

namespace vantorel::fixtures {

// Every event of a stream, read to its end.
inline std::vector<CacheScanEvent> drain(EventStream<CacheScanEvent> stream) {
    std::vector<CacheScanEvent> events;
    while (auto event = stream.next()) events.push_back(std::move(*event));
    return events;
}

inline std::vector<CacheItem> foundItems(const std::vector<CacheScanEvent>& events) {
    std::vector<CacheItem> items;
    // Events of other kinds are skipped, and the items keep the order in which they were
    // announced.
    for (const auto& event : events)
        if (const auto* found = std::get_if<CacheScanEvents::Found>(&event)) items.push_back(found->item);
    return items;
}

inline std::vector<CacheScanEvents::SizeResolved> sizeEvents(const std::vector<CacheScanEvent>& events) {
    std::vector<CacheScanEvents::SizeResolved> sizes;
    for (const auto& event : events)
        if (const auto* size = std::get_if<CacheScanEvents::SizeResolved>(&event)) sizes.push_back(*size);
    return sizes;
}

// The standardized path of every announced location.
inline std::set<std::string> announcedPaths(const std::vector<CacheScanEvent>& events) {
    // A set, so a location announced twice appears once; tests that count announcements need
    // `itemsAt`.
    std::set<std::string> paths;
    for (const auto& item : foundItems(events))
        for (const auto& path : item.standardizedPaths()) paths.insert(path);
    return paths;
}

// The items announced at a path, for tests that look at one location.
inline std::vector<CacheItem> itemsAt(const std::vector<CacheScanEvent>& events, const std::string& path) {
    std::vector<CacheItem> items;
    // `foundItems` returns fresh copies, so moving items out of them leaves the events intact.
    // Only an item's first path is compared, so its other locations do not lead to it.
    for (auto& item : foundItems(events))
        if (item.standardizedPaths().front() == path) items.push_back(std::move(item));
    return items;
}

inline std::vector<CacheScanEvent> scan(ScanAccess access, std::shared_ptr<const Clock> clock = nullptr) {
    // Each call makes a new scanner, and the stream is read to its end before this returns.
    return drain(CacheScanner::make(std::move(clock))->scanGeneralStream(access));
}

}  // namespace vantorel::fixtures
