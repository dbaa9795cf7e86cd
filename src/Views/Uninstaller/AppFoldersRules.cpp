/*
 * Holds the wording and the choices behind the app-folders link and its rows, apart from the model
 * that caches them. Apart from the picker's start, which looks at the disk, each answer follows
 * from the arguments and the localized texts.
 */
#include "AppFoldersRules.h"

#include "Platform/PlatformRoots.h"
#include "Utilities/Formatting.h"
#include "Utilities/Localization.h"

namespace vantorel::Uninstaller {

std::string appFoldersLinkText(std::size_t folderCount) {
    // Only one folder has its own text; zero takes the plural, "from 0 folders".
    if (folderCount == 1) return localized("from 1 folder");
    return formatLocalized("from %lld folders", {static_cast<long long>(folderCount)});
}

bool showsAppFoldersLink(KestroStore::Tab tab, UninstallSection section, bool hasInstalledApps,
                         const AppFolderSummary& summary) {
    return tab == KestroStore::Tab::uninstaller && section == UninstallSection::installedApps && hasInstalledApps &&
           summary.isWorthShowing();
}

std::string appFolderCountText(const AppFolderSummary::Folder& folder) {
    if (!folder.isAvailable) return localized("Not connected");
    if (folder.appCount == 0) return localized("No apps");
    if (folder.appCount == 1) return localized("1 app");
    return formatLocalized("%lld apps", {static_cast<long long>(folder.appCount)});
}

std::optional<std::string> appFolderPathLine(const AppFolderSummary::Folder& folder) {
    // The absent value means no line at all, which callers must tell apart from a path.
    if (folder.kind == AppFolderSummary::Kind::builtIn) return std::nullopt;
    return displayDirectoryPath(folder.path);
}

std::string appFolderSymbol(AppFolderSummary::Kind kind) {
    // Built-in and added folders share one symbol; only drives differ.
    return kind == AppFolderSummary::Kind::drive ? "externaldrive" : "folder";
}

QUrl appFolderPickerStart() {
    const auto& roots = PlatformRoots::current();
    std::error_code error;
    // With the error code passed in, a missing or unreadable volumes folder counts as false
    // instead of throwing, and home is used.
    const auto start = std::filesystem::is_directory(roots.volumes, error) ? roots.volumes : roots.home;
    return QUrl::fromLocalFile(QString::fromStdString(start.string()));
}

std::string appFolderPickerTitle() {
    return localized("Choose a folder that holds apps. Brisklet lists every app inside it in the App Uninstaller.");
}

}  // namespace vantorel::Uninstaller
