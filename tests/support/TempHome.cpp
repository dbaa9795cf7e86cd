/*
 * Builds a throwaway home folder and makes it the one the platform code sees while the object
 * lives. The constructor saves the current PlatformRoots and installs roots under the new folder;
 * the destructor puts the saved ones back and deletes the tree. The file helpers pass through to
 * tree_, which is rooted at the home. As the roots are replaced through a static call, two of
 * these objects in one process must be nested, not interleaved.
 */
#include "support/TempHome.h"

#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace vantorel::fixtures {
namespace {

std::filesystem::path makeBaseFolder() {
    std::error_code error;
    auto temporary = std::filesystem::temp_directory_path(error);
    if (error) temporary = "/tmp";
    std::string pattern = (temporary / "vantorel-fixture-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot create a fixture folder");
    // Canonical, so the fixture's paths compare equal to resolved paths.
    return std::filesystem::canonical(pattern);
}

// Reopens folders a test may have locked, since remove_all cannot empty a folder it may not read
// or write. Files are left alone: deleting one depends on its folder's permissions.
void restorePermissions(const std::filesystem::path& base) {
    std::error_code error;
    ::chmod(base.c_str(), 0755);
    for (auto it = std::filesystem::recursive_directory_iterator(
             base, std::filesystem::directory_options::skip_permission_denied, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        // The folder is opened up before increment steps into it, so nested locked folders are
        // reached in turn. Symlinks are skipped because chmod follows them and could change a
        // folder outside the fixture.
        if (it->is_directory(error) && !it->is_symlink(error)) ::chmod(it->path().c_str(), 0755);
    }
}

}  // namespace

TempHome::TempHome()
    : base_(makeBaseFolder()),
      home_(base_ / "Users" / "tester"),
      roots_(PlatformRoots::underFolder(base_, home_)),
      previousRoots_(PlatformRoots::current()),
      tree_(home_) {
    std::filesystem::create_directories(home_);
    PlatformRoots::setCurrent(roots_);
}

TempHome::~TempHome() {
    PlatformRoots::setCurrent(previousRoots_);
    restorePermissions(base_);
    std::error_code error;
    // The error overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(base_, error);
}

std::filesystem::path TempHome::path(std::string_view relative) const {
    // Only joins the paths and creates nothing. An absolute argument would replace the home
    // instead of being placed under it.
    return home_ / relative;
}

std::filesystem::path TempHome::makeFolder(std::string_view relative) const {
    return tree_.makeFolder(relative);
}

std::filesystem::path TempHome::writeFile(std::string_view relative, std::string_view contents) const {
    return tree_.writeFile(relative, contents);
}

std::filesystem::path TempHome::writeFileOfSize(std::string_view relative, std::size_t bytes) const {
    return tree_.writeFileOfSize(relative, bytes);
}

std::filesystem::path TempHome::makeSymlink(std::string_view relative, const std::filesystem::path& target) const {
    return tree_.makeSymlink(relative, target);
}

void TempHome::setModificationTime(std::string_view relative, Date date) const {
    tree_.setModificationTime(relative, date);
}

void TempHome::setAccessTime(std::string_view relative, Date date) const {
    tree_.setAccessTime(relative, date);
}

// Keeps roots_ and the installed roots the same, since the methods below work from roots_.
// previousRoots_ is untouched, so the destructor still restores the state from before the fixture.
void TempHome::setRoots(PlatformRoots roots) {
    roots_ = std::move(roots);
    PlatformRoots::setCurrent(roots_);
}

// Call this after changing what the user folders are read from; the other roots, including earlier
// setRoots changes, are kept.
void TempHome::rereadUserFolders() {
    auto roots = roots_;
    roots.userFolders = PlatformRoots::readUserFolders(roots.home, roots.configHome);
    setRoots(std::move(roots));
}

void TempHome::makeLinuxStyleHome() const {
    // Missing parents are created too, and folders that already exist keep their contents.
    for (const auto& folder : {roots_.cacheHome, roots_.configHome, roots_.dataHome, roots_.stateHome})
        std::filesystem::create_directories(folder);
    for (const auto& folder : roots_.userFolders.all()) std::filesystem::create_directories(folder);
}

void TempHome::makeMacStyleHome() const {
    makeMacStyleFolders(tree_, roots_);
}

}  // namespace vantorel::fixtures
