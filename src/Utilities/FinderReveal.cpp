/*
 * Builds a result row's context menu as plain values and carries out its reveal and copy actions
 * through an installed bridge. menuEntries copies the paths into each handler, so an action still
 * works after the list it was built from is gone. A chosen handler goes through show or copyPaths,
 * which look up the bridge at that moment, so one installed after the menu was built is still
 * used. The bridge is shared state, read and replaced under one mutex.
 */
#include "Utilities/FinderReveal.h"

#include <algorithm>
#include <mutex>

#include "Utilities/Formatting.h"
#include "Utilities/Localization.h"
#include "Utilities/StandardizedPath.h"

namespace vantorel {

ScanRowMenuEntry ScanRowMenuEntry::action(std::string title, std::function<void()> handler) {
    return {Kind::action, std::move(title), std::move(handler), {}};
}

ScanRowMenuEntry ScanRowMenuEntry::submenu(std::string title, std::vector<ScanRowMenuEntry> entries) {
    return {Kind::submenu, std::move(title), {}, std::move(entries)};
}

ScanRowMenuEntry ScanRowMenuEntry::separator() {
    // The default kind is separator, so an empty entry is one.
    return {};
}

namespace FinderReveal {
namespace {

std::mutex desktopLock;
std::shared_ptr<Desktop> installedDesktop;

}  // namespace

void setDesktop(std::shared_ptr<Desktop> desktop) {
    std::lock_guard lock(desktopLock);
    installedDesktop = std::move(desktop);
}

std::shared_ptr<Desktop> desktop() {
    std::lock_guard lock(desktopLock);
    return installedDesktop;
}

std::vector<ScanRowMenuEntry> menuEntries(const std::vector<ScanRowLocation>& locations) {
    if (locations.empty()) return {};
    std::vector<ScanRowLocation> sorted = locations;
    // An unknown size counts as 0, so sizes 5, unknown and 9 become 9, 5, unknown; locations of
    // equal size keep the order they came in.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.sizeBytes.value_or(0) > b.sizeBytes.value_or(0); });
    std::vector<std::filesystem::path> urls;
    for (const auto& location : sorted) urls.push_back(location.url);

    std::vector<ScanRowMenuEntry> entries;
    if (sorted.size() == 1) {
        entries.push_back(ScanRowMenuEntry::action(localized("Show in Finder"), [url = urls.front()] { show(url); }));
        entries.push_back(ScanRowMenuEntry::action(localized("Copy Path"), [urls] { copyPaths(urls); }));
        return entries;
    }
    std::vector<ScanRowMenuEntry> reveals;
    for (const auto& location : sorted)
        reveals.push_back(ScanRowMenuEntry::action(menuTitle(location), [url = location.url] { show(url); }));
    entries.push_back(ScanRowMenuEntry::submenu(localized("Show in Finder"), std::move(reveals)));
    entries.push_back(ScanRowMenuEntry::action(localized("Copy Paths"), [urls] { copyPaths(urls); }));
    return entries;
}

std::string menuTitle(const ScanRowLocation& location) {
    std::string title = displayDirectoryPath(location.url);
    if (location.sizeBytes && *location.sizeBytes >= 1) title += " \u2014 " + formatBytes(*location.sizeBytes);
    return title;
}

void show(const std::filesystem::path& url) {
    // The returned shared_ptr keeps the bridge alive for the call even if setDesktop replaces it
    // meanwhile, and the lock is already released when reveal runs.
    if (auto bridge = desktop()) bridge->reveal(standardizedPath(url));
}

void copyPaths(const std::vector<std::filesystem::path>& urls) {
    if (urls.empty()) return;
    std::string text;
    for (const auto& url : urls) {
        if (!text.empty()) text += '\n';
        text += standardizedPath(url);
    }
    copyText(text);
}

void copyText(const std::string& text) {
    if (auto bridge = desktop()) bridge->setClipboardText(text);
}

}  // namespace FinderReveal
}  // namespace vantorel

std::size_t std::hash<vantorel::ScanRowLocation>::operator()(const vantorel::ScanRowLocation& location) const noexcept {
    const std::size_t path = std::hash<std::string>{}(location.url.native());
    // Equality tells an unknown size from 0, so the unknown one gets a fixed number in place of a
    // hash.
    const std::size_t size = location.sizeBytes ? std::hash<std::int64_t>{}(*location.sizeBytes) : 0x9e3779b9u;
    return path ^ (size + 0x9e3779b97f4a7c15ull + (path << 6) + (path >> 2));
}
