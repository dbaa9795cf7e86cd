#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Platform/ProcessTable.h"

namespace vantorel {

// The running apps of this user that the memory page offers to quit: those
// that run from an application bundle or own a session-bus name exporting
// the desktop's application interface, less this application itself and the
// file manager.
namespace QuittableApps {

struct App {
    std::int32_t pid = 0;
    std::optional<std::string> name;  // readable text

    // The name shown, "Application" when the app has none.
    std::string shownName() const;
    bool operator==(const App&) const = default;
};

// What the desktop session says about its processes.
struct Session {
    std::set<std::int32_t> applicationOwners;  // own a name exporting the interface
    std::optional<std::int32_t> fileManager;   // owns the file manager's name
    std::int32_t self = 0;
};

// The listed apps from the user's processes, sorted by name as plain text
// (capitals before small letters), unnamed ones first, equal names in
// process order.
std::vector<App> list(const std::vector<ProcessTable::Entry>& processes, const Session& session);

}  // namespace QuittableApps
}  // namespace vantorel
