#include "support/TempHome.h"

#include <fcntl.h>
#include <fstream>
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

timespec toTimespec(Date date) {
    auto since = date.time_since_epoch();
    auto seconds = std::chrono::floor<std::chrono::seconds>(since);
    auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds);
    return timespec{static_cast<time_t>(seconds.count()), static_cast<long>(nanos.count())};
}

void restorePermissions(const std::filesystem::path& base) {
    std::error_code error;
    ::chmod(base.c_str(), 0755);
    for (auto it = std::filesystem::recursive_directory_iterator(
             base, std::filesystem::directory_options::skip_permission_denied, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (it->is_directory(error) && !it->is_symlink(error)) ::chmod(it->path().c_str(), 0755);
    }
}

}  // namespace

TempHome::TempHome()
    : base_(makeBaseFolder()), home_(base_ / "Users" / "tester"),
      roots_(PlatformRoots::underFolder(base_, home_)), previousRoots_(PlatformRoots::current()) {
    std::filesystem::create_directories(home_);
    PlatformRoots::setCurrent(roots_);
}

TempHome::~TempHome() {
    PlatformRoots::setCurrent(previousRoots_);
    restorePermissions(base_);
    std::error_code error;
    std::filesystem::remove_all(base_, error);
}

std::filesystem::path TempHome::path(std::string_view relative) const { return home_ / relative; }

std::filesystem::path TempHome::resolve(std::string_view relative) const {
    std::filesystem::path given(relative);
    return given.is_absolute() ? given : home_ / given;
}

std::filesystem::path TempHome::makeFolder(std::string_view relative) const {
    auto folder = resolve(relative);
    std::filesystem::create_directories(folder);
    return folder;
}

std::filesystem::path TempHome::writeFile(std::string_view relative, std::string_view contents) const {
    auto file = resolve(relative);
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    return file;
}

std::filesystem::path TempHome::writeFileOfSize(std::string_view relative, std::size_t bytes) const {
    // Real data, not a sparse hole, so allocated sizes match.
    return writeFile(relative, std::string(bytes, 'x'));
}

std::filesystem::path TempHome::makeSymlink(std::string_view relative, const std::filesystem::path& target) const {
    auto link = resolve(relative);
    std::filesystem::create_directories(link.parent_path());
    std::filesystem::create_symlink(target, link);
    return link;
}

void TempHome::setModificationTime(std::string_view relative, Date date) const {
    timespec times[2] = {{0, UTIME_OMIT}, toTimespec(date)};
    ::utimensat(AT_FDCWD, resolve(relative).c_str(), times, AT_SYMLINK_NOFOLLOW);
}

void TempHome::setAccessTime(std::string_view relative, Date date) const {
    timespec times[2] = {toTimespec(date), {0, UTIME_OMIT}};
    ::utimensat(AT_FDCWD, resolve(relative).c_str(), times, AT_SYMLINK_NOFOLLOW);
}

void TempHome::makeMacStyleHome() const {
    for (const char* folder : {"Library/Caches", "Library/Application Support", "Library/Logs",
                               "Library/Containers", "Library/Group Containers", "Library/Safari",
                               "Library/Preferences", "Documents", "Desktop", "Downloads", "Movies",
                               "Music", "Pictures", ".Trash"})
        makeFolder(folder);
    for (const auto& root : {roots_.applications, roots_.library, roots_.volumes, roots_.system})
        std::filesystem::create_directories(root);
}

}  // namespace vantorel::fixtures
