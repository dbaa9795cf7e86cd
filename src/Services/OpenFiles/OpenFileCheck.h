#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vantorel::OpenFileCheck {

// A process that holds a file open, as lsof names it.
struct Holder {
    std::int32_t pid = 0;
    std::string command;

    bool operator==(const Holder&) const = default;
};

// The outcome of a check. `unknown` means the listing could not be taken:
// callers treat it as a check that could not be made, never as "not in use".
struct Result {
    enum class Kind { inUse, clear, unknown };
    Kind kind = Kind::unknown;
    std::vector<Holder> holders;  // never empty for inUse

    static Result inUse(std::vector<Holder> holders) { return {Kind::inUse, std::move(holders)}; }
    static Result clear() { return {Kind::clear, {}}; }
    static Result unknown() { return {Kind::unknown, {}}; }

    bool operator==(const Result&) const = default;
};

// The raw bytes of one lsof field listing ("-F pcn") of the user's open
// files, or none when it could not be taken.
using Lister = std::function<std::optional<std::string>()>;

// The user's open files from lsof, as raw bytes: file names are compared
// byte for byte, so a name that is not valid UTF-8 never empties the
// listing. None when lsof could not start, ran over 15 s, failed or printed
// nothing.
std::optional<std::string> liveListing();

// The spellings a folder may have in the listing: standardized, with links
// resolved, and realpath's answer when it gives one.
std::vector<std::string> spellings(const std::filesystem::path& folder);

// The processes whose files lie in (or are) one of the folders, each once,
// in listing order. Names are read back from lsof's escapes ("\\xNN", "\\n",
// "\\\\") before they are compared. None when the listing is not lsof's
// field output (a line that starts with no field identifier, a process id
// that is not a positive number, a file before any process).
std::optional<std::vector<Holder>> holders(std::string_view listing, const std::set<std::string>& folders);

// Unknown when a folder path is empty or the listing cannot be taken or read.
Result check(const std::vector<std::filesystem::path>& folders, const Lister& lister = liveListing);

}  // namespace vantorel::OpenFileCheck
