#pragma once

#include <QString>
#include <optional>
#include <string_view>
#include <vector>

#include "Services/Store/KestroStore.h"

namespace vantorel::window {

using Tab = KestroStore::Tab;

// The case name of a tab ("appCaches"), the key the window's items and
// their object names use.
QString tabKey(Tab tab);
std::optional<Tab> tabFromKey(const QString& key);

// The sidebar rows that open a tab in a special mode.
enum class ToolShortcut { storage, duplicates, privacy };

QString shortcutKey(ToolShortcut shortcut);
std::optional<ToolShortcut> shortcutFromKey(const QString& key);
// The tab a shortcut opens.
Tab tabOf(ToolShortcut shortcut);
// Whether the active shortcut is the one that belongs to the tab; the
// selected tab is not consulted.
bool isShortcutSelected(std::optional<ToolShortcut> shortcut, Tab tab);
// The title of a page: a shortcut's name while it is active on its tab,
// "Viz Uvod" for the overview, else the tab's name. Localized.
QString tabTitle(std::optional<ToolShortcut> shortcut, Tab tab);
// The overview's title also depends on its page.
QString pageTitle(std::optional<ToolShortcut> shortcut, Tab tab, OverviewPage overviewPage);

// What the detail column shows for a tab.
enum class TabBody {
    overview,
    everythingElse,
    appCaches,
    browserCaches,
    protection,
    devTools,
    largeFiles,
    uninstaller,
    lockedLargeFiles,
    lockedUninstaller,
    settings,
};
TabBody tabBody(Tab tab, OverviewPage overviewPage, bool hasFullDiskAccess);
// How far the body sits below the page header: the header's height with a
// subtitle line (76) or without (56).
int headerClearance(Tab tab, OverviewPage overviewPage, bool hasFullDiskAccess);
// The palette colour behind the tab's body.
QString tabSurface(Tab tab);

// The rows of the sidebar, top to bottom, before the pinned group.
struct SidebarEntry {
    enum class Kind { tab, shortcut, section };
    Kind kind;
    Tab tab = Tab::overview;
    std::optional<ToolShortcut> shortcut;
    // Shortcuts and sections: English key, localized by the view. Tab rows
    // take the tab's own title, icon and tint.
    QString title;
    QString symbol;
};
const std::vector<SidebarEntry>& sidebarEntries();

}  // namespace vantorel::window
