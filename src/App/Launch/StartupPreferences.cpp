/*
 * Settles the stored start-up preferences and maintains the desktop entry that starts the
 * application with the session. Registering builds the entry's text and hands it to a background
 * writer, or writes it at once when there is none; unregistering hands over no text, which removes
 * the file. As a change may not have reached the disk yet, the status asks the writer for pending
 * work before it looks at the file.
 */
#include "App/Launch/StartupPreferences.h"

#include <cstdlib>
#include <system_error>

#include "Platform/AtomicFile.h"
#include "Platform/BackgroundFileWriter.h"
#include "Platform/PlatformRoots.h"
#include "Platform/UserDefaults.h"
#include "Utilities/DesktopEntry.h"
#include "Platform/RunningExecutable.h"

namespace vantorel {

namespace StartupPreferences {

void resolvePersistedModes(bool isFreshInstall, UserDefaults& defaults) {
    const std::string showKey(showMenuBarIconKey);
    if (!defaults.object(showKey)) defaults.set(showKey, !isFreshInstall);
    // Must follow the default above, since it reads the value just stored: a fresh install gets
    // the menu-bar icon off, and a hidden Dock icon would then leave it with neither.
    if (!persistedShowsMenuBarIcon(defaults) && persistedHidesDockIcon(defaults))
        defaults.set(std::string(hideDockIconKey), false);
}

bool persistedShowsMenuBarIcon(const UserDefaults& defaults) {
    return defaults.boolean(std::string(showMenuBarIconKey));
}

bool persistedHidesDockIcon(const UserDefaults& defaults) {
    return defaults.boolean(std::string(hideDockIconKey));
}

}  // namespace StartupPreferences

namespace {

// The launch context searches the arguments for this same text, so the two constants must stay
// equal.
constexpr std::string_view loginItemFlag = "--login-item";

std::filesystem::path configHome() {
    // The XDG rules accept only absolute paths here, so an empty or relative value falls through
    // to .config in the home folder.
    if (const char* value = std::getenv("XDG_CONFIG_HOME"); value && *value == '/') return value;
    return PlatformRoots::current().home / ".config";
}

std::string currentExecutable() {
    // Without a known path, the bare name is left for the session to look up on its PATH.
    return RunningExecutable::path().value_or("Vantorel").string();
}

}  // namespace

AutostartLoginItem::AutostartLoginItem(std::filesystem::path entryFile, std::vector<std::string> command,
                                       BackgroundFileWriter* writer)
    : entryFile_(std::move(entryFile)), command_(std::move(command)), writer_(writer) {}

AutostartLoginItem AutostartLoginItem::live() {
    return AutostartLoginItem(configHome() / "autostart" / "local.vantorel.app.desktop", {currentExecutable()});
}

BackgroundFileWriter* AutostartLoginItem::writer() const {
    return writer_ ? writer_ : BackgroundFileWriter::shared();
}

bool AutostartLoginItem::isRegistered() const {
    // A pending write has contents and a pending removal has none, so the file on disk is
    // consulted only when no change is on its way.
    if (auto* background = writer())
        if (const auto pending = background->pending(entryFile_)) return pending->contents.has_value();
    std::error_code error;
    return std::filesystem::is_regular_file(entryFile_, error);
}

// No contents: the entry is removed.
void AutostartLoginItem::handOver(std::optional<std::string> text) {
    auto* background = writer();
    if (!background) {
        if (text)
            AtomicFile::write(entryFile_, *text);
        else
            BackgroundFileWriter::removeNow(entryFile_);
        return;
    }
    // The observer is copied at this moment: one set later does not hear of this change, and the
    // callback does not depend on this object still existing.
    auto settled = [settled = settled_](bool) {
        if (settled) settled();
    };
    if (text)
        background->write(entryFile_, std::move(*text), std::move(settled));
    else
        background->remove(entryFile_, std::move(settled));
}

bool AutostartLoginItem::registerItem() {
    auto text = entryText();
    if (!text) return false;
    handOver(std::move(text));
    // With a background writer, true can mean that the write is still pending, not that it has
    // succeeded.
    return isRegistered();
}

void AutostartLoginItem::unregisterItem() {
    handOver(std::nullopt);
}

std::optional<std::string> AutostartLoginItem::entryText() const {
    std::string exec;
    for (const auto& argument : command_) {
        // The text is empty only for the first element, the program, because each pass appends a
        // space. Later elements are quoted as arguments.
        auto quoted = exec.empty() ? desktopExecProgram(argument) : desktopExecArgument(argument);
        if (!quoted) return std::nullopt;
        exec += *quoted + " ";
    }
    exec += loginItemFlag;
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Brisklet\n"
           "Exec=" +
           exec +
           "\n"
           "Icon=local.vantorel.app\n"
           "X-GNOME-Autostart-enabled=true\n"
           "NoDisplay=true\n";
}

}  // namespace vantorel
