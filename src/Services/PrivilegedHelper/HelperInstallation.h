#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <variant>

// The helper's own install mode, run as root through pkexec for the user
// who asked: it copies the helper into a root-owned folder, writes its
// polkit action, its systemd socket and service units and its settings
// (which pin the application's executable by path and SHA-256). It takes no
// path, unit text or digest from its caller: the texts are compiled in, and
// the only files it reads are the helper and the application beside it,
// opened without following a link and never run.
namespace vantorel::HelperInstallation {

// Below the target root ("/" on a machine, a temporary folder in tests).
inline constexpr const char* helperFolder = "usr/local/libexec/vantorel";
inline constexpr const char* helperName = "local.vantorel.helper";
inline constexpr const char* unitFolder = "etc/systemd/system";
inline constexpr const char* serviceUnit = "local.vantorel.helper.service";
inline constexpr const char* socketUnit = "local.vantorel.helper.socket";
inline constexpr const char* policyFolder = "usr/share/polkit-1/actions";
inline constexpr const char* policyName = "local.vantorel.helper.policy";
inline constexpr const char* configurationFolder = "etc/vantorel";
inline constexpr const char* configurationName = "helper.json";

// What is installed: the helper executable, and the application executable
// that the helper will serve (by its path as installed, never a copy).
struct Source {
    std::filesystem::path helper{};
    std::filesystem::path application{};
    // When given, the helper opened must be this very file (device, inode):
    // the running executable, not whatever its path names by now.
    std::optional<std::pair<dev_t, ino_t>> helperIdentity{};
};

// The running helper and the application executable "Vantorel" beside it
// in the bundle's executables folder; why not, when /proc cannot tell.
std::variant<Source, std::string> runningBundle();

// Installs below `root`: the helper 0755, every other file 0644, all owned
// by root, written whole or not at all. Folders it makes are root's (0755);
// folders it finds must be root's and writable by nobody else. Installing
// again replaces every file, and the settings name only this application.
// Why it failed, else none.
std::optional<std::string> install(const std::filesystem::path& root, const Source& source);

// Removes what `install` wrote and the helper's own folders once empty.
// Files already gone are no failure.
std::optional<std::string> uninstall(const std::filesystem::path& root);

// The texts written, as the installer holds them.
std::string serviceUnitText();
std::string socketUnitText();
std::string policyText();

}  // namespace vantorel::HelperInstallation
