#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vantorel {

// The short owner name that every ledger item carries ("Editor", "pip",
// "Disk Tool"), derived from the path alone so that the ledger can later be
// summed up by owner without reading paths again. Paths come in the ledger's
// form: "~/Library/..." inside the home folder, absolute elsewhere. Nothing
// here touches the file system.
namespace CleanupLedgerLabel {

// Maps a bundle identifier to the installed app's name, or none. Called at
// most once per derivation, and only with text that looks like an identifier.
using BundleIDResolver = std::function<std::optional<std::string>(const std::string&)>;

std::string derive(std::string_view path, const BundleIDResolver& resolveBundleID);

// The owner named by one entry of a Library owner root ("group.com.x.notes").
std::string ownerName(std::string_view name, const BundleIDResolver& resolveBundleID);

// True when the path's last component is an app bundle name ("Foo.app").
bool isAppBundle(std::string_view path);

}  // namespace CleanupLedgerLabel
}  // namespace vantorel
