#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

// Where an application bundle can be and who it is. The walk here is the
// only code that searches folders for ".app" bundles: the application
// folders feed it their roots and skip rules, the scanners walk with it, and
// the deletion rules and the privileged helper ask it how deep an app lies
// below a root. Every answer is the same in every executable.
//
// Nothing here holds shared state; the functions block on the file system
// and belong on background threads.
namespace vantorel::AppBundleReach {

// What a skip rule may ask of the folder it judges: whether an entry of that
// name is in it; with `followLinks` a link counts only when it leads
// somewhere. The walk answers from the listing it reads anyway, asking the
// file system only about names the listing holds.
using EntryTest = std::function<bool(const std::string& name, bool followLinks)>;
// Asked about each folder before it is descended; true keeps the walk out.
using SkipRule = std::function<bool(const std::filesystem::path& folder, const EntryTest& holds)>;

// The entry test of a folder by its path: one status call per name.
EntryTest entriesByPath(const std::filesystem::path& folder);

// Folder extensions, in lower case, that make a folder a package: the app
// walk treats such a folder as one item and never descends into it.
const std::set<std::string, std::less<>>& bundleFolderExtensions();

// True when the name's extension, lower-cased, is a bundle extension. A name
// without an extension is never a bundle name.
bool isBundleFolderName(std::string_view name);

// Every ".app" below `root`, depth first, each folder's entries in name
// order; hidden entries are passed over. An entry named "*.app" (exactly,
// case-sensitive) is taken whatever it is and never entered; bundle-named
// folders, links and plain files are never entered; folders more than 31
// levels down are only searched for the apps they hold directly. None when
// `root` itself cannot be listed.
std::optional<std::vector<std::filesystem::path>> appBundleURLs(const std::filesystem::path& root,
                                                                const SkipRule& skipsFolder = {});

// The folder count from the first root containing `path` down to the
// bundle, provided the walk reaches the bundle from that root; empty when
// it would not. Only the folders along that one path are read.
std::optional<int> folderDepth(const std::string& path, const std::vector<std::string>& roots,
                               const SkipRule& skipsFolder = {});

// The bundle's "Contents/Info.plist" as a JSON object; an empty object when
// it cannot be read.
nlohmann::json readInfoPlist(const std::filesystem::path& bundle);

// The identifier of a bundle of any layout: a Mac app, an iOS app wrapped
// for the Mac ("WrappedBundle/Info.plist"), or a flat bundle ("Info.plist").
std::optional<std::string> bundleID(const std::filesystem::path& bundle);

// The non-empty "CFBundleIdentifier" text of an already read property list.
std::optional<std::string> bundleIDIn(const nlohmann::json& info);

// True when the name's extension is exactly "app".
bool hasAppExtension(std::string_view name);

}  // namespace vantorel::AppBundleReach
