#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Services/Apps/AppDotFolderCatalog.h"

// The hidden home folders known to belong to command-line tools, with the
// start commands of each and the paths that stay when it is removed.
// Shipped as the resource "command-line-tools.json" and checked whole when
// loaded: one bad row rejects the table, and the application then runs
// with an empty catalog. No folder may also be an app's dot folder.
namespace vantorel {

class CommandLineToolCatalog {
public:
    struct Entry {
        std::string name;
        std::string folder;              // "~/.tool", as written
        std::vector<std::string> shims;  // "~/.local/bin/tool"
        std::vector<std::string> kept;   // "~/.toolrc"

        bool operator==(const Entry&) const = default;
    };

    struct ValidationError {
        enum class Kind {
            notAHiddenHomePath,
            sharedFolder,
            nested,
            duplicateFolder,
            shimOutsideLocalBin,
            keptInsideFolder,
            overlapsAppCatalog,
            emptyName,
        };
        Kind kind;
        std::string path;   // the offending path as written; the parent for `nested`
        std::string child;  // only for `nested`

        bool operator==(const ValidationError&) const = default;
    };

    CommandLineToolCatalog() = default;
    explicit CommandLineToolCatalog(std::vector<Entry> entries) : entries_(std::move(entries)) {}

    const std::vector<Entry>& entries() const { return entries_; }

    // The shipped catalog, loaded once per process.
    static const CommandLineToolCatalog& shared();
    // The shipped resource checked against the shipped app catalog; empty on
    // any failure.
    static CommandLineToolCatalog loadResource();
    // The file's bytes as a checked catalog, or why not (a decoding problem
    // comes back as its message).
    static std::variant<CommandLineToolCatalog, ValidationError, std::string> parse(
        std::string_view bytes, const AppDotFolderCatalog& appCatalog);
    static std::optional<ValidationError> validate(const std::vector<Entry>& entries,
                                                   const AppDotFolderCatalog& appCatalog);

    // The folder a catalog path names: "~/x" below `home`; none otherwise.
    static std::optional<std::filesystem::path> url(const std::string& path, const std::filesystem::path& home);

    bool operator==(const CommandLineToolCatalog&) const = default;

private:
    std::vector<Entry> entries_;
};

}  // namespace vantorel
