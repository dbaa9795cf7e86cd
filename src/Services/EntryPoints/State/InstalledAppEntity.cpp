/*
 * Builds and serves the list of installed apps with their icons, and picks apps from it by text or
 * by identifier. A query takes the time from its clock and asks the index, which answers from its
 * cached list or runs discovery, renders icons, sorts and stores the result. List and icon map
 * share one mutex, and the icon map outlives each list, so a rebuild renders just the icons it
 * does not hold yet. Callers get copies, which they may change or move from freely.
 */
#include "Services/EntryPoints/State/InstalledAppEntity.h"

#include <QCollator>
#include <QLocale>
#include <QString>

#include <algorithm>
#include <set>

#include "Services/Apps/AppFolders.h"
#include "Services/EntryPoints/State/AppIcons.h"
#include "Utilities/StandardizedPath.h"

namespace vantorel {

InstalledAppEntity::InstalledAppEntity(const AppUninstallScanner::DiscoveredApp& app, std::optional<QByteArray> icon)
    : id(standardizedPath(app.bundleURL)), name(app.name), bundleID(app.bundleID), iconPNG(std::move(icon)) {}

InstalledAppIndex::InstalledAppIndex(Sources sources) : sources_(std::move(sources)) {}

InstalledAppIndex& InstalledAppIndex::shared() {
    static InstalledAppIndex index({
        [] { return AppUninstallScanner::discoverInstalledApps(AppFolders::Places::live()); },
        [](const std::filesystem::path& path, int side) { return iconPNG(path, side); },
    });
    return index;
}

std::vector<InstalledAppEntity> InstalledAppIndex::apps(Date now) {
    // Held through discovery and rendering, so a second caller waits and then finds the new list.
    // The mutex is not recursive: the loop below has to call iconLocked, since icon would lock
    // again and hang.
    std::lock_guard guard(lock_);
    // A list built "later" than now (the clock went back) is served too.
    if (cachedAt_ && now - *cachedAt_ < lifetime) return cached_;
    std::vector<InstalledAppEntity> entities;
    for (const auto& app : sources_.discover()) entities.emplace_back(app, iconLocked(app.bundleURL));
    // The file manager's order: any case, numbers by value. The plain "C"
    // locale knows neither, so it sorts as English does.
    QLocale locale;
    if (locale.language() == QLocale::C) locale = QLocale(QLocale::English, QLocale::UnitedStates);
    QCollator collator(locale);
    // With numeric mode "Tool 2" comes before "Tool 10"; compared character by character it would
    // come after.
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(entities.begin(), entities.end(), [&](const auto& a, const auto& b) {
        return collator.compare(QString::fromStdString(a.name), QString::fromStdString(b.name)) < 0;
    });
    // Stored after the build is complete, so an exception from discovery leaves the earlier list
    // and its time as they were.
    cached_ = entities;
    cachedAt_ = now;
    return entities;
}

std::optional<QByteArray> InstalledAppIndex::icon(const std::filesystem::path& bundle) {
    std::lock_guard guard(lock_);
    return iconLocked(bundle);
}

std::optional<QByteArray> InstalledAppIndex::iconLocked(const std::filesystem::path& bundle) {
    // The standardized path is the key, so two spellings of one bundle path share an icon.
    const auto path = standardizedPath(bundle);
    if (const auto found = iconsByPath_.find(path); found != iconsByPath_.end()) return found->second;
    auto rendered = sources_.renderIcon ? sources_.renderIcon(path, iconSide) : std::nullopt;
    if (rendered)
        iconsByPath_[path] = *rendered;
    else
        iconsByPath_.erase(path);
    return rendered;
}

std::optional<QByteArray> InstalledAppIndex::iconPNG(const std::filesystem::path& path, int side) {
    return AppIcons::iconPNG(path, side);
}

std::vector<InstalledAppEntity> InstalledAppIndex::matching(std::string_view text,
                                                            const std::vector<InstalledAppEntity>& apps) {
    // Spaces and tabs only: a line break typed into the search stays.
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    if (text.empty()) return apps;
    const auto lowered = [](std::string_view value) { return QString::fromUtf8(value).toLower(); };
    const QString needle = lowered(text);
    std::vector<InstalledAppEntity> found;
    for (const auto& app : apps) {
        // Both sides are lowered as Unicode text: " KES\t" becomes "kes" and finds "Kestrel". An
        // app without a bundle identifier can match by name alone.
        if (lowered(app.name).contains(needle) || (app.bundleID && lowered(*app.bundleID).contains(needle)))
            found.push_back(app);
    }
    return found;
}

std::vector<InstalledAppEntity> InstalledAppQuery::suggestedEntities() {
    return index_.apps(clock_->now());
}

std::vector<InstalledAppEntity> InstalledAppQuery::entities(std::string_view matching) {
    return InstalledAppIndex::matching(matching, index_.apps(clock_->now()));
}

std::vector<InstalledAppEntity> InstalledAppQuery::entities(const std::vector<std::string>& identifiers) {
    // The set drops repeated identifiers, and walking the list gives its order; an identifier that
    // is not listed is skipped silently.
    const std::set<std::string> wanted(identifiers.begin(), identifiers.end());
    std::vector<InstalledAppEntity> found;
    for (auto& app : index_.apps(clock_->now()))
        if (wanted.contains(app.id)) found.push_back(std::move(app));
    return found;
}

}  // namespace vantorel
