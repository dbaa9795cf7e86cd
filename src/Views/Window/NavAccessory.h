#pragma once

#include <QString>
#include <cstdint>

#include "Services/Protection/State/ProtectionModel.h"
#include "Views/Window/Navigation.h"

namespace vantorel::window {

// What a sidebar tab row shows at its trailing edge: the size of what the
// tab offers (dimmed when it comes from the last recorded scan), a spinner
// while its scan runs, or nothing.
struct NavAccessory {
    enum class Kind { value, none, progress };
    Kind kind = Kind::none;
    QString text;
    bool isDimmed = false;

    static NavAccessory progress() { return {Kind::progress, {}, false}; }
    static NavAccessory value(QString text, bool isDimmed) { return {Kind::value, std::move(text), isDimmed}; }

    bool operator==(const NavAccessory&) const = default;
    // "value", "none" or "progress", as the row takes it.
    QString kindName() const;
};

// The cleaning tabs' figures come from the store's overview breakdown of
// the home folder's volume, so a path two of them list counts once. The App
// Uninstaller's counts what its page counts, every app's files and every
// leftover at their own sizes: an app's cache that App Caches lists is still
// the app's, and the overview says beside its own figure what it leaves out.
// The Protection row spins while the window's protection model scans.
NavAccessory navAccessory(Tab tab, KestroStore& store, int64_t totalDiskBytes, int64_t freeDiskBytes,
                          const ProtectionModel& protection);

}  // namespace vantorel::window
