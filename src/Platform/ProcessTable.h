#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace vantorel {

// One user's processes as the kernel's process table ("/proc") lists them,
// for the pages that name running programs. The table's root is a parameter
// so tests build their own.
namespace ProcessTable {

struct Entry {
    std::int32_t pid = 0;
    std::filesystem::path folder;  // "<proc>/<pid>"

    bool operator==(const Entry&) const = default;
};

// The processes whose table folder belongs to `user`, lowest number first;
// none when the table cannot be listed.
std::optional<std::vector<Entry>> ownedBy(const std::filesystem::path& proc, uid_t user);

// The application bundle the process runs from ("/Applications/Foo.app").
std::optional<std::string> bundlePath(const Entry& process);

// The name people know the process by: its bundle's name without ".app",
// else its command name; bytes as the system holds them (a caller that shows
// them makes them readable); none when neither can be read.
std::optional<std::string> displayName(const Entry& process);

}  // namespace ProcessTable
}  // namespace vantorel
