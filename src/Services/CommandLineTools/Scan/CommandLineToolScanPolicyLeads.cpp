#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>

#include "Services/Apps/AppUninstallScanPolicy.h"
#include "Services/CommandLineTools/Scan/CommandLineToolScanPolicy.h"
#include "Services/CommandLineTools/TextLines.h"
#include "Services/Safety/FileChecks.h"
#include "Utilities/StandardizedPath.h"

namespace vantorel::CommandLineToolScanPolicy {
namespace {

namespace fs = std::filesystem;

constexpr std::array<std::string_view, 5> systemPathPrefixes{"/bin/", "/usr/bin/", "/sbin/", "/usr/sbin/", "/dev/null"};
// A launcher is a few lines; anything longer is a program, not a lead.
constexpr size_t largestScript = 4096;
// A longer chain of links is not an install's start command (and may loop).
constexpr int mostExaminations = 8;
// Characters that end a word of a launcher besides white space.
constexpr std::string_view wordBreaks = "\"'`;():|&<>";

bool isExecutableFile(const std::string& path) {
    return FileChecks::isRegularFile(path) && ::access(path.c_str(), X_OK) == 0;
}

// The path a word of a launcher names, with the home folder's forms
// expanded; none for plain words, other variables and relative paths.
std::optional<std::string> expanded(std::string_view word, const std::string& homePath) {
    std::string path;
    if (word.starts_with("$HOME/"))
        path = homePath + std::string(word.substr(5));
    else if (word.starts_with("${HOME}/"))
        path = homePath + std::string(word.substr(7));
    else if (word.starts_with("~/"))
        path = homePath + std::string(word.substr(1));
    else if (word.starts_with("/"))
        path = std::string(word);
    else
        return std::nullopt;
    return standardizedPath(path);
}

// The words of a launcher's body, or none when it is not UTF-8.
std::optional<std::vector<std::string>> words(std::string_view body) {
    std::vector<std::string> found(1);
    size_t offset = 0;
    while (offset < body.size()) {
        const size_t start = offset;
        char32_t codePoint = 0;
        if (!TextLines::nextCodePoint(body, offset, codePoint)) return std::nullopt;
        const bool breaks =
            TextLines::isUnicodeWhitespace(codePoint) ||
            (codePoint < 0x80 && wordBreaks.find(static_cast<char>(codePoint)) != std::string_view::npos);
        if (breaks)
            found.emplace_back();
        else
            found.back().append(body.substr(start, offset - start));
    }
    return found;
}

// What a launcher names, word by word. An assignment's value is a path but
// never the program; once a system interpreter (env, sh) was named, the
// next path it would run becomes the program even when not executable.
ShimLead leadOfWords(const std::vector<std::string>& words, const std::string& homePath) {
    ShimLead lead;
    lead.isScript = true;
    bool valueFollows = false;
    bool afterSystemPath = false;
    for (const auto& word : words) {
        if (word.empty()) continue;
        if (const auto equals = word.find('='); equals != std::string::npos) {
            const std::string value = word.substr(equals + 1);
            valueFollows = value.empty();
            if (auto path = expanded(value, homePath)) lead.paths.push_back(std::move(*path));
            continue;
        }
        if (valueFollows) {
            if (auto path = expanded(word, homePath)) lead.paths.push_back(std::move(*path));
            valueFollows = false;
            continue;
        }
        auto path = expanded(word, homePath);
        if (!path) continue;
        lead.paths.push_back(*path);
        if (lead.program) continue;
        if (isSystemPath(*path))
            afterSystemPath = true;
        else if (afterSystemPath ? FileChecks::isRegularFile(*path) : isExecutableFile(*path))
            lead.program = *path;
    }
    return lead;
}

}  // namespace

bool isSystemPath(std::string_view path) {
    const std::string withSlash = std::string(path) + "/";
    return std::any_of(systemPathPrefixes.begin(), systemPathPrefixes.end(),
                       [&](std::string_view prefix) { return path.starts_with(prefix) || withSlash == prefix; });
}

bool isRealFolder(const fs::path& folder, const fs::path& home) {
    return FileChecks::isRealFolder(standardizedPath(folder)) &&
           AppUninstallScanPolicy::staysInsideHomeWithoutLinks(folder, home);
}

std::vector<ShimLeadAt> shimLeads(const fs::path& home) {
    const fs::path shimFolder = home / ".local/bin";
    if (!isRealFolder(shimFolder, home)) return {};
    auto names = FileChecks::listNames(shimFolder).value_or(std::vector<std::string>{});
    std::erase_if(names, [](const std::string& name) { return name.starts_with("."); });
    std::sort(names.begin(), names.end());
    std::vector<ShimLeadAt> leads;
    for (const auto& name : names) {
        const fs::path shim = standardizedPath(shimFolder / name);
        if (auto lead = shimLead(shim, home)) leads.push_back({shim, std::move(*lead)});
    }
    return leads;
}

std::optional<ShimLead> shimLead(const fs::path& shim, const fs::path& home) {
    std::string current = standardizedPath(shim);
    std::vector<std::string> hops;
    for (int examination = 1; examination <= mostExaminations; ++examination) {
        struct stat info {};
        if (::lstat(current.c_str(), &info) != 0) return std::nullopt;
        if (S_ISLNK(info.st_mode)) {
            std::error_code error;
            const auto destination = fs::read_symlink(current, error);
            if (error) return std::nullopt;
            const std::string target = destination.string();
            current = standardizedPath(target.starts_with("/") ? target : parentPath(current) + "/" + target);
            hops.push_back(current);
            continue;
        }
        if (!S_ISREG(info.st_mode)) return std::nullopt;
        if (hops.empty()) return scriptLead(current, home);
        ShimLead lead{hops, false, std::nullopt};
        if (isExecutableFile(current)) lead.program = current;
        return lead;
    }
    return std::nullopt;
}

std::optional<ShimLead> scriptLead(const fs::path& file, const fs::path& home) {
    // Not blocking, and checked once open: a pipe put in the file's place
    // must not hold the scan.
    const int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (descriptor < 0) return std::nullopt;
    struct stat info {};
    if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(descriptor);
        return std::nullopt;
    }
    std::string bytes(largestScript + 1, '\0');
    size_t filled = 0;
    while (filled < bytes.size()) {
        const auto count = ::read(descriptor, bytes.data() + filled, bytes.size() - filled);
        if (count < 0) {
            ::close(descriptor);
            return std::nullopt;
        }
        if (count == 0) break;
        filled += static_cast<size_t>(count);
    }
    ::close(descriptor);
    if (filled == 0 || filled > largestScript) return std::nullopt;
    bytes.resize(filled);
    if (!bytes.starts_with("#!")) return std::nullopt;
    const auto firstBreak = bytes.find('\n');
    const std::string_view body =
        firstBreak == std::string::npos ? std::string_view() : std::string_view(bytes).substr(firstBreak + 1);
    // The interpreter line must be text too, though it names nothing.
    size_t offset = 0;
    char32_t codePoint = 0;
    const std::string_view head =
        std::string_view(bytes).substr(0, firstBreak == std::string::npos ? bytes.size() : firstBreak);
    while (offset < head.size())
        if (!TextLines::nextCodePoint(head, offset, codePoint)) return std::nullopt;
    const auto found = words(body);
    if (!found) return std::nullopt;
    return leadOfWords(*found, standardizedPath(home));
}

}  // namespace vantorel::CommandLineToolScanPolicy
