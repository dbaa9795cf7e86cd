#pragma once

#include <QUrl>

#include <optional>
#include <string>

#include "Services/Apps/AppFolderSummary.h"
#include "Services/Store/KestroStore.h"

// What the header's app-folders link and its popover show, as plain
// functions: the link's text and when it shows, and each folder row's
// symbol, path line and count.
namespace vantorel::Uninstaller {

// "from 1 folder", "from 3 folders" (also for none).
std::string appFoldersLinkText(std::size_t folderCount);
// Only on the installed apps, with apps listed and a summary worth a link.
bool showsAppFoldersLink(KestroStore::Tab tab, UninstallSection section, bool hasInstalledApps,
                         const AppFolderSummary& summary);
// "Not connected" for a drive that is away, whatever its count; else
// "No apps", "1 app", "3 apps".
std::string appFolderCountText(const AppFolderSummary::Folder& folder);
// A drive's or an added folder's path, home shown as "~"; none for the
// built-in folders, whose name says it all.
std::optional<std::string> appFolderPathLine(const AppFolderSummary::Folder& folder);
std::string appFolderSymbol(AppFolderSummary::Kind kind);
// Where the folder picker opens: the drives folder, else home.
QUrl appFolderPickerStart();
// The picker's message over its folders.
std::string appFolderPickerTitle();

}  // namespace vantorel::Uninstaller
