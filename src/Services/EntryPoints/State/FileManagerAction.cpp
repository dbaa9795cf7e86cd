/*
 * Builds the two context-menu files and installs or removes them. Places::live works out where
 * they go and which executable they start, the text functions make their contents from that
 * executable's path, and apply puts both in place or takes them away. A failure comes back as
 * false or an empty optional.
 */
#include "Services/EntryPoints/State/FileManagerAction.h"

#include <cstdlib>
#include <system_error>

#include "Platform/AtomicFile.h"
#include "Platform/PlatformRoots.h"
#include "Utilities/DesktopEntry.h"
#include "Platform/RunningExecutable.h"

namespace fs = std::filesystem;

namespace vantorel::FileManagerAction {
namespace {

fs::path dataHome() {
    return PlatformRoots::current().dataHome;
}

fs::path currentExecutable() {
    // When the running path is unknown, the bare name leaves it to the search path to find the
    // program.
    return RunningExecutable::path().value_or("Vantorel");
}

// A single-quoted shell word: nothing inside single quotes is expanded, and
// a quote of the text itself closes, escapes and reopens.
std::string shellQuoted(const std::string& text) {
    // For example, it's becomes 'it'\''s'.
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

bool writeExecutable(const fs::path& file, const std::string& text) {
    if (!AtomicFile::write(file, text)) return false;
    // The mode is replaced outright with 0755, so it does not depend on what the write left
    // behind.
    std::error_code error;
    fs::permissions(file,
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                        fs::perms::others_exec,
                    fs::perm_options::replace, error);
    return !error;
}

bool removeFile(const fs::path& file) {
    std::error_code error;
    fs::remove(file, error);
    // Judged by the error and not by the result of remove, which is also false for a file that was
    // already missing.
    return !error;
}

}  // namespace

Places Places::live() {
    const auto data = dataHome();
    return {
        .serviceMenu = data / "kio/servicemenus/local.vantorel.app.uninstall.desktop",
        .nautilusScript = data / "nautilus/scripts" / title,
        .executable = currentExecutable(),
    };
}

std::optional<std::string> serviceMenuText(const fs::path& executable) {
    const auto program = desktopExecProgram(executable.string());
    if (!program) return std::nullopt;
    // KIO hands every selected item to %F as one argument each.
    return std::string(
               "[Desktop Entry]\n"
               "Type=Service\n"
               "X-KDE-ServiceTypes=KonqPopupMenu/Plugin\n"
               "MimeType=inode/directory;\n"
               "X-KDE-Protocols=file\n"
               "Actions=uninstallWithKestro;\n"
               "\n"
               "[Desktop Action uninstallWithKestro]\n"
               "Name=") +
           title +
           "\n"
           "Icon=local.vantorel.app\n"
           "Exec=" +
           *program + " --uninstall -- %F\n";
}

// The shell loop goes over its original arguments while rebuilding them: each turn shifts one off
// the front and appends its absolute form at the back. In /srv with the names a and b, the list
// goes from "a b" to "b /srv/a" to "/srv/a /srv/b".
std::string nautilusScriptText(const fs::path& executable) {
    // Nautilus starts scripts in the shown folder with the selected names as
    // arguments; each becomes an absolute path, still one argument, before
    // the application gets it.
    return "#!/bin/sh\n"
           "for item do\n"
           "    shift\n"
           "    case $item in\n"
           "    /*) set -- \"$@\" \"$item\" ;;\n"
           "    *) set -- \"$@\" \"$PWD/$item\" ;;\n"
           "    esac\n"
           "done\n"
           "exec " +
           shellQuoted(executable.string()) + " --uninstall -- \"$@\"\n";
}

bool apply(const Places& places, bool enabled) {
    if (!enabled) {
        // The first result is stored so that both removals run; joined directly by &&, a failure
        // on the menu would leave the script in place.
        const bool menuRemoved = removeFile(places.serviceMenu);
        return removeFile(places.nautilusScript) && menuRemoved;
    }
    const auto menu = serviceMenuText(places.executable);
    const bool menuWritten = menu && writeExecutable(places.serviceMenu, *menu);
    // The write stands left of && for the same reason: the script is written even when there is no
    // menu text or its file failed.
    return writeExecutable(places.nautilusScript, nautilusScriptText(places.executable)) && menuWritten;
}

}  // namespace vantorel::FileManagerAction
