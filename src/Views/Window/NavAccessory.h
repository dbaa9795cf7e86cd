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

// The figures come from the store's overview breakdown of the home folder's
// volume, so a path two tabs both list counts once.
// The Protection row spins while the window's protection model scans.
NavAccessory navAccessory(Tab tab, KestroStore& store, int64_t totalDiskBytes, int64_t freeDiskBytes,
                          const ProtectionModel& protection);

}  // namespace vantorel::window
