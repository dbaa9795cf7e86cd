#include "Services/OpenFiles/OpenFileCheck.h"

#include <charconv>
#include <climits>
#include <cstdlib>
#include <unistd.h>

#include "Platform/ToolPaths.h"
#include "Utilities/ProcessRunner.h"
#include "Utilities/StandardizedPath.h"

namespace vantorel::OpenFileCheck {
namespace {

constexpr double listingTimeout = 15;

// A process id as lsof prints it: decimal digits naming a positive number.
std::optional<std::int32_t> processID(std::string_view text) {
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || text.front() == '-' || text.front() == '+' || error != std::errc{} ||
        end != text.data() + text.size() || value <= 0)
        return std::nullopt;
    return value;
}

// The field identifiers lsof's field output may start a line with.
bool isFieldIdentifier(char c) {
    static constexpr std::string_view identifiers = "acCdDfFgGiKklLmMnNoOpPrRsStTuzZ0123456789";
    return identifiers.find(c) != std::string_view::npos;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// lsof prints the bytes of a name that it cannot show as escapes: "\\" for a
// backslash, "\n", "\t", "\r", "\b", "\f", "\xNN" for other bytes, and "^X"
// for other control characters. "^X" cannot be told from a name that holds
// a caret, so the caller tries both readings.
std::string decodedName(std::string_view text, bool caretIsControl) {
    std::string name;
    name.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        if (c == '\\') {
            const char* simple = nullptr;
            switch (next) {
            case '\\':
                simple = "\\";
                break;
            case 'n':
                simple = "\n";
                break;
            case 't':
                simple = "\t";
                break;
            case 'r':
                simple = "\r";
                break;
            case 'b':
                simple = "\b";
                break;
            case 'f':
                simple = "\f";
                break;
            default:
                break;
            }
            if (simple) {
                name += simple;
                ++i;
                continue;
            }
            if (next == 'x' && i + 3 < text.size() && hexDigit(text[i + 2]) >= 0 && hexDigit(text[i + 3]) >= 0) {
                name += static_cast<char>(hexDigit(text[i + 2]) * 16 + hexDigit(text[i + 3]));
                i += 3;
                continue;
            }
        } else if (c == '^' && caretIsControl && next >= '@' && next <= '_') {
            name += static_cast<char>(next - '@');
            ++i;
            continue;
        }
        name += c;
    }
    return name;
}

bool liesIn(std::string_view name, const std::set<std::string>& folders) {
    for (const auto& folder : folders) {
        if (name == folder) return true;
        if (folder.ends_with('/')
                ? name.starts_with(folder)
                : name.size() > folder.size() && name.starts_with(folder) && name[folder.size()] == '/')
            return true;
    }
    return false;
}

bool nameLiesIn(std::string_view field, const std::set<std::string>& folders) {
    if (liesIn(field, folders) || liesIn(decodedName(field, false), folders)) return true;
    return field.find('^') != std::string_view::npos && liesIn(decodedName(field, true), folders);
}

}  // namespace

std::optional<std::string> liveListing() {
    const auto output = ProcessRunner::run(
        ToolPaths::path("lsof"), {"-n", "-P", "-w", "-F", "pcn", "-u", std::to_string(::getuid())}, listingTimeout);
    if (!output || !output->succeeded() || output->stdout.empty()) return std::nullopt;
    return output->stdout;
}

std::vector<std::string> spellings(const std::filesystem::path& folder) {
    std::vector<std::string> result{standardizedPath(folder), resolvedPath(folder)};
    if (char* real = ::realpath(folder.c_str(), nullptr)) {
        result.emplace_back(real);
        std::free(real);
    }
    return result;
}

std::optional<std::vector<Holder>> holders(std::string_view listing, const std::set<std::string>& folders) {
    std::set<std::string> named;
    // An empty spelling would match every absolute name.
    for (const auto& folder : folders)
        if (!folder.empty()) named.insert(folder);
    std::vector<Holder> found;
    std::optional<std::int32_t> pid;
    std::string command;
    bool recorded = false;
    std::size_t start = 0;
    while (start <= listing.size()) {
        auto end = listing.find('\n', start);
        if (end == std::string_view::npos) end = listing.size();
        const auto line = listing.substr(start, end - start);
        start = end + 1;
        if (line.empty()) continue;
        // Anything but lsof's own fields, or a file before its process, is
        // not a listing this reads: the answer would be a guess.
        if (!isFieldIdentifier(line.front())) return std::nullopt;
        const auto value = line.substr(1);
        if (line.front() == 'p') {
            pid = processID(value);
            if (!pid) return std::nullopt;
            command.clear();
            recorded = false;
            continue;
        }
        if (!pid) return std::nullopt;
        if (line.front() == 'c') {
            command = value;
        } else if (line.front() == 'n' && !recorded && nameLiesIn(value, named)) {
            found.push_back(Holder{*pid, command});
            recorded = true;
        }
    }
    return found;
}

Result check(const std::vector<std::filesystem::path>& folders, const Lister& lister) {
    // An empty path names no folder; matched as one it would hold every file.
    for (const auto& folder : folders)
        if (folder.empty()) return Result::unknown();
    const auto listing = lister ? lister() : std::nullopt;
    if (!listing) return Result::unknown();
    std::set<std::string> allSpellings;
    for (const auto& folder : folders) {
        for (auto& spelling : spellings(folder)) allSpellings.insert(std::move(spelling));
    }
    auto found = holders(*listing, allSpellings);
    if (!found) return Result::unknown();
    return found->empty() ? Result::clear() : Result::inUse(std::move(*found));
}

}  // namespace vantorel::OpenFileCheck
