#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "Services/Apps/AppFolders.h"

namespace vantorel {

class KestroStore;

// Adding a folder of apps the user picked.
namespace AppFolderAdding {

// "Brisklet couldn’t save the folder list. Try again."
std::string saveFailedMessage();
// "Brisklet can’t add that folder": the title over a refusal's message.
std::string refusalTitle();

// Adds the folder off the main thread and tells the store; the user text of
// a refusal or a failed save, or none when it was added. A refused folder is
// not saved and the store hears nothing.
QCoro::Task<std::optional<std::string>> add(std::filesystem::path folder, KestroStore& store);

}  // namespace AppFolderAdding
}  // namespace vantorel
