/*
 * Holds the fixed rules that turn a tab, an optional shortcut, the overview's page and the disk
 * access state into titles, bodies, clearances and sidebar rows. The functions keep no selection
 * of their own, so the caller passes the current state each time. A shortcut is a second way into
 * an existing tab: it is looked up in one table and takes effect only while its tab is selected.
 * Keys convert tabs and shortcuts to strings and back.
 */
#include "Views/Window/Navigation.h"

#include <QMetaEnum>
#include <array>

#include "Utilities/Localization.h"

namespace vantorel::window {

namespace {

QString localizedText(const char* key) {
    return QString::fromStdString(localized(key));
}

struct ShortcutInfo {
    ToolShortcut shortcut;
    const char* key;
    Tab tab;
    const char* title;
};

// Titles here are lookup keys that localizedText translates at each use.
constexpr std::array<ShortcutInfo, 3> shortcutTable{{
    {ToolShortcut::storage, "storage", Tab::overview, "Storage Analyzer"},
    {ToolShortcut::duplicates, "duplicates", Tab::largeFiles, "Duplicate File Finder"},
    {ToolShortcut::privacy, "privacy", Tab::browserCaches, "Privacy Cleaner"},
}};

const ShortcutInfo& info(ToolShortcut shortcut) {
    // The enum value is the index, so the table's rows must stand in the order of the ToolShortcut
    // values. A new shortcut needs its row at the matching place, or the wrong key, tab and title
    // come back.
    return shortcutTable[static_cast<std::size_t>(shortcut)];
}

}  // namespace

QString tabKey(Tab tab) {
    return QString::fromLatin1(QMetaEnum::fromType<Tab>().valueToKey(static_cast<int>(tab)));
}

std::optional<Tab> tabFromKey(const QString& key) {
    bool ok = false;
    // The flag is needed because an unknown key gives -1, which must not be cast to a Tab.
    const int value = QMetaEnum::fromType<Tab>().keyToValue(key.toLatin1().constData(), &ok);
    if (!ok) return std::nullopt;
    return static_cast<Tab>(value);
}

QString shortcutKey(ToolShortcut shortcut) {
    return QString::fromLatin1(info(shortcut).key);
}

std::optional<ToolShortcut> shortcutFromKey(const QString& key) {
    for (const auto& entry : shortcutTable)
        if (key == QLatin1String(entry.key)) return entry.shortcut;
    return std::nullopt;
}

Tab tabOf(ToolShortcut shortcut) {
    return info(shortcut).tab;
}

bool isShortcutSelected(std::optional<ToolShortcut> shortcut, Tab tab) {
    // The duplicates shortcut counts as selected with Tab::largeFiles but not with Tab::appCaches,
    // so a shortcut left over from another tab changes no title.
    return shortcut && tabOf(*shortcut) == tab;
}

QString tabTitle(std::optional<ToolShortcut> shortcut, Tab tab) {
    if (isShortcutSelected(shortcut, tab)) return localizedText(info(*shortcut).title);
    if (tab == Tab::overview) return localizedText("Viz Uvod");
    return KestroStore::displayName(tab);
}

QString pageTitle(std::optional<ToolShortcut> shortcut, Tab tab, OverviewPage overviewPage) {
    // Tested before the shortcut, so with the storage shortcut set this page is still titled
    // "Everything else" and not "Storage Analyzer".
    if (tab == Tab::overview && overviewPage == OverviewPage::everythingElse) return localizedText("Everything else");
    return tabTitle(shortcut, tab);
}

TabBody tabBody(Tab tab, OverviewPage overviewPage, bool hasFullDiskAccess) {
    switch (tab) {
    case Tab::overview:
        return overviewPage == OverviewPage::everythingElse ? TabBody::everythingElse : TabBody::overview;
    case Tab::appCaches:
        return TabBody::appCaches;
    case Tab::browserCaches:
        return TabBody::browserCaches;
    case Tab::protection:
        return TabBody::protection;
    case Tab::devTools:
        return TabBody::devTools;
    case Tab::largeFiles:
        return hasFullDiskAccess ? TabBody::largeFiles : TabBody::lockedLargeFiles;
    case Tab::uninstaller:
        return hasFullDiskAccess ? TabBody::uninstaller : TabBody::lockedUninstaller;
    case Tab::settings:
        return TabBody::settings;
    }
    // Reached only by a value that matches none of the cases. Leaving out a default lets the
    // compiler warn about an unhandled new tab.
    return TabBody::overview;
}

// The choices run parallel to tabBody: where that gives a locked body or the everything-else page,
// this gives the smaller clearance. Large Files, for example, gets 76 with access and 56 without,
// so a change to one function usually concerns the other.
int headerClearance(Tab tab, OverviewPage overviewPage, bool hasFullDiskAccess) {
    constexpr int withSubtitle = 76;
    constexpr int withoutSubtitle = 56;
    switch (tab) {
    case Tab::overview:
        return overviewPage == OverviewPage::everythingElse ? withoutSubtitle : withSubtitle;
    case Tab::appCaches:
    case Tab::devTools:
        return withSubtitle;
    case Tab::largeFiles:
    case Tab::uninstaller:
        return hasFullDiskAccess ? withSubtitle : withoutSubtitle;
    case Tab::browserCaches:
    case Tab::protection:
    case Tab::settings:
        return withoutSubtitle;
    }
    return withoutSubtitle;
}

QString tabSurface(Tab tab) {
    switch (tab) {
    case Tab::largeFiles:
    case Tab::uninstaller:
        return QStringLiteral("fileCleanupSurface");
    case Tab::browserCaches:
        return QStringLiteral("browserCleanupSurface");
    default:
        return QStringLiteral("surfaceBase");
    }
}

const std::vector<SidebarEntry>& sidebarEntries() {
    using Kind = SidebarEntry::Kind;
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. Tab rows leave title and symbol empty, while section and shortcut rows hold
    // untranslated titles. Section rows also carry Tab::overview, so a row must be told apart by
    // its kind and not by its tab. The shortcut rows repeat the tab and title from shortcutTable,
    // and both places must change together.
    static const std::vector<SidebarEntry> entries{
        {Kind::tab, Tab::overview, std::nullopt, {}, {}},
        {Kind::shortcut, Tab::overview, ToolShortcut::storage, QStringLiteral("Storage Analyzer"),
         QStringLiteral("chart.pie")},
        {Kind::section, Tab::overview, std::nullopt, QStringLiteral("Cleanup"), {}},
        {Kind::tab, Tab::appCaches, std::nullopt, {}, {}},
        {Kind::tab, Tab::browserCaches, std::nullopt, {}, {}},
        {Kind::tab, Tab::protection, std::nullopt, {}, {}},
        {Kind::tab, Tab::devTools, std::nullopt, {}, {}},
        {Kind::shortcut, Tab::browserCaches, ToolShortcut::privacy, QStringLiteral("Privacy Cleaner"),
         QStringLiteral("hand.raised")},
        {Kind::section, Tab::overview, std::nullopt, QStringLiteral("Files and apps"), {}},
        {Kind::tab, Tab::largeFiles, std::nullopt, {}, {}},
        {Kind::tab, Tab::uninstaller, std::nullopt, {}, {}},
        {Kind::shortcut, Tab::largeFiles, ToolShortcut::duplicates, QStringLiteral("Duplicate File Finder"),
         QStringLiteral("square.on.square")},
    };
    return entries;
}

}  // namespace vantorel::window
