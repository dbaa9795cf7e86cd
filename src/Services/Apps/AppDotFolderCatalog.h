#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// The hidden folders in the home folder that apps are known to keep
// ("~/.vscode"), per app. Shipped as the resource "app-dot-folders.json" and
// validated whole when loaded, so that no row can point the uninstaller at
// a broad or shared location: a catalog that fails is empty.
namespace vantorel {

class AppDotFolderCatalog {
public:
    struct Entry {
        std::string bundleID;
        std::string displayName;
        std::vector<std::string> folders;  // "~/" and the path below the home folder

        bool operator==(const Entry&) const = default;
    };

    // Why a catalog is refused; `subject` is the identifier or folder text.
    struct ValidationError {
        enum class Kind { badBundleID, appleBundleID, notAHiddenHomeFolder, sharedParent, duplicateFolder };
        Kind kind;
        std::string subject;  // the parent for `sharedParent`
        std::string child;    // only for `sharedParent`

        bool operator==(const ValidationError&) const = default;
    };

    AppDotFolderCatalog() = default;
    explicit AppDotFolderCatalog(std::vector<Entry> entries) : entries_(std::move(entries)) {}

    const std::vector<Entry>& entries() const { return entries_; }

    // The shipped catalog, loaded once per process.
    static const AppDotFolderCatalog& shared();
    // The shipped resource, parsed and validated; empty on any failure.
    static AppDotFolderCatalog loadResource();
    // The file's bytes as a validated catalog, or why not (a decoding
    // problem comes back as its message).
    static std::variant<AppDotFolderCatalog, ValidationError, std::string> parse(std::string_view bytes);
    static std::optional<ValidationError> validate(const std::vector<Entry>& entries);

    // "~/.name", or a path inside it, with no empty, "." or ".." part.
    static bool isHiddenHomeFolder(const std::string& folder);
    // "~/x" below `home`; none for any other form.
    static std::optional<std::filesystem::path> url(const std::string& folder, const std::filesystem::path& home);
    // The first entry listing exactly this folder.
    const Entry* entry(const std::filesystem::path& folder, const std::filesystem::path& home) const;

    bool operator==(const AppDotFolderCatalog&) const = default;

private:
    std::vector<Entry> entries_;
};

}  // namespace vantorel
