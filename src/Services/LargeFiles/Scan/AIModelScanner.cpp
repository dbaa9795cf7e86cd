/*
 * Finds AI model files on disk and turns them into large-file rows. One pass covers the known
 * stores: manifests with the blobs they name, repository folders, and folder trees searched for
 * model folders. The other sweeps the loose-weight roots for large weight files and leaves the
 * known stores' roots out. Both measure items by their status or a folder walk and build rows with
 * modelRow. scanStream picks the pass, lets it finish, then filters the rows by size and last use
 * and sends them until a stop is requested.
 */
#include "Services/LargeFiles/Scan/AIModelScanner.h"

#include <algorithm>
#include <dirent.h>
#include <nlohmann/json.hpp>
#include <set>
#include <sys/stat.h>

#include "Platform/AtomicFile.h"
#include "Platform/FileDate.h"
#include "Platform/PlatformRoots.h"
#include "Services/LargeFiles/Scan/LargeFileScanner.h"
#include "Services/Safety/ProtectedLocations.h"
#include "Utilities/ConcurrentMap.h"
#include "Utilities/FolderSizing.h"
#include "Utilities/PackageNames.h"
#include "Utilities/StandardizedPath.h"

namespace vantorel {

namespace fs = std::filesystem;
using AIModelScanPolicy::Store;

namespace {

// The host that embedded Hugging Face clients put above their model folders.
constexpr std::string_view huggingFaceHost = "huggingface.co";

// What one item's status tells: kind, size on disk and last use.
struct Values {
    bool isRegular = false;
    bool isDirectory = false;
    int64_t bytes = 0;  // allocated, else logical
    Date lastUsed = distantPast();
};

// lstat describes a link itself, so a link is neither regular nor a directory here, and callers
// drop it.
std::optional<Values> valuesOf(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return std::nullopt;
    Values values;
    values.isRegular = S_ISREG(status.st_mode);
    values.isDirectory = S_ISDIR(status.st_mode);
    // Blocks come in units of 512 bytes, so 16 of them make 8192. A file without blocks falls back
    // to its logical length.
    values.bytes = status.st_blocks > 0 ? static_cast<int64_t>(status.st_blocks) * 512 : status.st_size;
    values.lastUsed = std::max(fileDate(status.st_atim), fileDate(status.st_mtim));
    return values;
}

// A regular file's size and last use; none for anything else.
std::optional<Values> measuredFile(const std::string& path) {
    auto values = valuesOf(path);
    if (!values || !values->isRegular) return std::nullopt;
    return values;
}

struct Entry {
    std::string path;
    std::string name;
    Values values;
};

// The folder's visible entries in name order, links left out; none when it
// cannot be listed.
std::vector<Entry> children(const std::string& folder) {
    std::vector<Entry> entries;
    DIR* listing = ::opendir(folder.c_str());
    if (!listing) return entries;
    while (const dirent* item = ::readdir(listing)) {
        const std::string name = item->d_name;
        if (name.starts_with('.')) continue;
        const std::string path = folder + "/" + name;
        if (auto values = valuesOf(path); values && (values->isRegular || values->isDirectory))
            entries.push_back({path, name, *values});
    }
    ::closedir(listing);
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return entries;
}

bool canRead(const fs::path& root, const fs::path& home, ScanAccess access) {
    return ProtectedLocations::isReadable(root, access, home) && AIModelScanPolicy::isUsableRoot(root);
}

LargeFile modelRow(const fs::path& home, Store store, std::string path, const Values& measured,
                   std::optional<std::string> name, std::vector<fs::path> components) {
    std::optional<std::string> source;
    if (store != Store::looseWeights) source = std::string(AIModelScanPolicy::displayName(store));
    // Designated initialisers must follow the order in which LargeFile declares its members. A row
    // starts unselected, and components lists the paths that make up the model.
    return LargeFile::make({.path = std::move(path),
                            .sizeBytes = measured.bytes,
                            .lastUsed = measured.lastUsed,
                            .category = LargeFileCategory::aiModel,
                            .isSelected = false,
                            .displayNameOverride = std::move(name),
                            .sourceLabel = std::move(source),
                            .componentPaths = std::move(components),
                            .syncsWithICloud = false,
                            .canMoveToTrash = true,
                            .canRemoveDownload = false,
                            .kind = LargeFileKinds::AIModel{store}},
                           home);
}

Values walked(const std::string& folder, const std::stop_token& stop) {
    const auto size = FolderSizing::walkedSize(folder, false, [&] { return stop.stop_requested(); });
    return {false, true, size.bytes, size.lastUsed};
}

// ---- Ollama ----

struct Manifest {
    std::string path;
    // Kept beside the digests because ollamaModels searches the text itself, also when it does not
    // decode.
    std::string text;
    std::vector<std::string> digests;  // distinct; none when it does not decode
    bool decodes = false;
};

// The layers' digests, then the config's; none when the text is no manifest.
std::optional<std::vector<std::string>> manifestDigests(const std::string& text) {
    // With exceptions turned off, broken JSON gives a discarded value, which is no object and so
    // ends at the next test.
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (!json.is_object() || !json.contains("layers") || !json["layers"].is_array()) return std::nullopt;
    std::vector<std::string> digests;
    const auto digestOf = [&](const nlohmann::json& layer) {
        if (!layer.is_object() || !layer.contains("digest") || !layer["digest"].is_string()) return false;
        digests.push_back(layer["digest"].get<std::string>());
        return true;
    };
    for (const auto& layer : json["layers"])
        if (!digestOf(layer)) return std::nullopt;
    // A missing or null config is accepted; one without a text digest rejects the manifest as a
    // whole, just as a bad layer does.
    if (json.contains("config") && !json["config"].is_null() && !digestOf(json["config"])) return std::nullopt;
    // unique removes only neighbours, hence the sort. A digest named by two layers is then counted
    // once in the model's size.
    std::sort(digests.begin(), digests.end());
    digests.erase(std::unique(digests.begin(), digests.end()), digests.end());
    return digests;
}

// A digest names a blob only as "sha256:" and 64 lowercase hex digits: any
// other text could point the row at a file outside the store.
std::optional<std::string> blobName(const std::string& digest) {
    constexpr std::string_view prefix = "sha256:";
    // The prefix has 7 characters, so a valid digest has 71. In the blob's file name the colon
    // becomes a dash.
    if (!digest.starts_with(prefix) || digest.size() != prefix.size() + 64) return std::nullopt;
    const bool hex = std::all_of(digest.begin() + prefix.size(), digest.end(),
                                 [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
    if (!hex) return std::nullopt;
    return "sha256-" + digest.substr(prefix.size());
}

// Every manifest file, read; none when one cannot be read, since a blob it
// uses would then look unused by it.
std::optional<std::vector<Manifest>> readManifests(const std::string& folder, const std::stop_token& stop) {
    std::vector<Manifest> manifests;
    std::error_code error;
    fs::recursive_directory_iterator walk(folder, fs::directory_options::skip_permission_denied, error);
    for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
        // A stop gives no list at all, since a partial one would make shared blobs look unshared.
        if (stop.stop_requested()) return std::nullopt;
        const auto& entry = *walk;
        std::error_code statusError;
        const auto status = entry.symlink_status(statusError);
        if (statusError) continue;
        const auto name = entry.path().filename().string();
        if (fs::is_directory(status) && PackageNames::isPackageName(name)) walk.disable_recursion_pending();
        if (!fs::is_regular_file(status) || name == ".DS_Store") continue;
        auto text = AtomicFile::read(entry.path().string());
        if (!text) return std::nullopt;
        Manifest manifest{entry.path().string(), std::move(*text), {}, false};
        if (auto digests = manifestDigests(manifest.text)) {
            manifest.digests = std::move(*digests);
            manifest.decodes = true;
        }
        manifests.push_back(std::move(manifest));
    }
    std::sort(manifests.begin(), manifests.end(), [](const Manifest& a, const Manifest& b) { return a.path < b.path; });
    return manifests;
}

// ---- Folder stores ----

std::map<std::string, std::string> installedModelNames(const std::string& folder) {
    // Maps a model's id to its display name from index.json. A missing or malformed index gives an
    // empty map, and an entry that lacks a part is passed over, so the folder's path serves as the
    // name instead. If an id occurs twice, the later entry wins.
    std::map<std::string, std::string> names;
    const auto text = AtomicFile::read(folder + "/index.json");
    if (!text) return names;
    const auto json = nlohmann::json::parse(*text, nullptr, false);
    if (!json.is_object() || !json.contains("installedModels") || !json["installedModels"].is_array()) return names;
    for (const auto& model : json["installedModels"]) {
        if (!model.is_object() || !model.contains("id") || !model["id"].is_string()) continue;
        if (!model.contains("definition") || !model["definition"].is_object()) continue;
        const auto& definition = model["definition"];
        if (!definition.contains("name") || !definition["name"].is_string()) continue;
        auto name = definition["name"].get<std::string>();
        if (!name.empty()) names[model["id"].get<std::string>()] = std::move(name);
    }
    return names;
}

// Collects the model rows of one store root into rows. Apart from store it holds references, so
// the objects passed in must outlive it; folderModels uses it for a single call. collect starts
// with an empty relative path and adds one folder name per level.
struct FolderStoreScan {
    const fs::path& home;
    Store store;
    const std::map<std::string, std::string>& names;
    const std::stop_token& stop;
    std::vector<LargeFile>& rows;

    // Weight files directly in the root, each with its "-tensordata" file.
    void collectRootFiles(const std::vector<Entry>& entries) {
        for (const auto& entry : entries) {
            if (!entry.values.isRegular || !AIModelScanPolicy::isWeightFile(entry.name, true)) continue;
            Values total = entry.values;
            std::vector<fs::path> components;
            // The companion is looked up in the listing already taken, so it counts only if it is
            // a visible regular file there. Its size and last use join those of the weight file,
            // and both paths go into one row.
            if (const auto companion = AIModelScanPolicy::companion(entry.path)) {
                const auto present = std::find_if(entries.begin(), entries.end(), [&](const Entry& other) {
                    return other.values.isRegular && other.path == companion->string();
                });
                if (present != entries.end()) {
                    components.push_back(present->path);
                    total.bytes += present->values.bytes;
                    total.lastUsed = std::max(total.lastUsed, present->values.lastUsed);
                }
            }
            components.push_back(entry.path);
            if (total.bytes < 1) continue;
            rows.push_back(modelRow(home, store, entry.path, total, std::nullopt, std::move(components)));
        }
    }

    // Model folders one to four levels down, the outermost one winning.
    void collect(const std::string& folder, const std::vector<std::string>& relative) {
        if (stop.stop_requested()) return;
        const auto entries = children(folder);
        if (relative.empty()) collectRootFiles(entries);
        for (const auto& entry : entries) {
            if (stop.stop_requested()) return;
            if (!entry.values.isDirectory) continue;
            auto relativeName = relative;
            relativeName.push_back(entry.name);
            // A model folder becomes one row and is not entered, so models nested in it are not
            // listed separately.
            if (AIModelScanPolicy::isModelFolder(entry.path)) {
                const auto size = walked(entry.path, stop);
                if (size.bytes < 1) continue;
                // The host folder is dropped from the name: huggingface.co, org and model give
                // org/model. As the only part it stays, which keeps the name from being empty.
                if (relativeName.size() >= 2 && relativeName.front() == huggingFaceHost)
                    relativeName.erase(relativeName.begin());
                std::string joined;
                for (const auto& part : relativeName) joined.append(joined.empty() ? "" : "/").append(part);
                const auto indexed = names.find(entry.name);
                rows.push_back(modelRow(home, store, entry.path, size,
                                        indexed != names.end() ? indexed->second : joined, {entry.path}));
            } else if (relative.size() <= 2) {
                // relative has 0, 1 or 2 parts here, so the deepest call has 3 and its entries lie
                // four levels below the root.
                collect(entry.path, relativeName);
            }
        }
    }
};

// ---- Loose weights ----

enum class Verdict { row, descend, skip };

// Holds the rules of the search for loose weights. judge decides about one item, enumerate applies
// it down a folder, and candidateRows starts both for one top-level entry. The methods are const
// and write only to lists local to the call or passed in, so calls for different candidates do not
// disturb each other. home and isCancelled are references and must outlive the sweep.
struct Sweep {
    const fs::path& home;
    ScanAccess access;
    int64_t sizeFloor;
    const std::function<bool()>& isCancelled;
    std::set<std::string> knownRoots;

    // Gives a row with the verdict row and none with the others, so callers may unwrap it only
    // after checking the verdict. The name and depth tests come first because they need no file
    // access.
    std::pair<Verdict, std::optional<LargeFile>> judge(const Entry& item, int level) const {
        if (item.values.isDirectory) {
            // Folders are entered down to level 5. Files in a level 5 folder are level 6 and still
            // judged, as the depth limit applies to folders alone.
            if (AIModelScanPolicy::sweepSkipsDirectory(item.name) || level > 5) return {Verdict::skip, std::nullopt};
            // Resolving makes a store match whichever path leads to it. Skipping its root keeps
            // the store's models from being listed a second time as loose weights.
            if (knownRoots.contains(resolvedPath(item.path))) return {Verdict::skip, std::nullopt};
            if (!ProtectedLocations::isReadable(item.path, access, home)) return {Verdict::skip, std::nullopt};
            if (!AIModelScanPolicy::isWeightBundle(item.name)) return {Verdict::descend, std::nullopt};
            // A folder that is itself a weight bundle is measured as a whole and not entered. A
            // cancel may have cut the walk short, so its size is used only if none was requested.
            const auto size = FolderSizing::walkedSize(item.path, false, isCancelled);
            if (isCancelled() || size.bytes < sizeFloor) return {Verdict::skip, std::nullopt};
            return {Verdict::row, row(item.path, {false, true, size.bytes, size.lastUsed})};
        }
        if (!item.values.isRegular || !AIModelScanPolicy::isWeightFile(item.name, false) ||
            item.values.bytes < sizeFloor)
            return {Verdict::skip, std::nullopt};
        return {Verdict::row, row(item.path, item.values)};
    }

    LargeFile row(const std::string& path, const Values& values) const {
        return modelRow(home, Store::looseWeights, path, values, std::nullopt, {path});
    }

    // Everything below a folder, hidden items, packages and skipped folders
    // left out. False once cancelled.
    bool enumerate(const std::string& folder, int level, std::vector<LargeFile>& rows) const {
        DIR* listing = ::opendir(folder.c_str());
        // A folder that cannot be listed returns true, since false means a cancel and would end
        // the search of this candidate.
        if (!listing) return true;
        std::vector<std::string> names;
        while (const dirent* item = ::readdir(listing))
            if (item->d_name[0] != '.') names.emplace_back(item->d_name);
        ::closedir(listing);
        std::sort(names.begin(), names.end());
        for (const auto& name : names) {
            if (isCancelled()) return false;
            const auto path = folder + "/" + name;
            const auto values = valuesOf(path);
            if (!values) continue;
            auto [verdict, found] = judge({path, name, *values}, level);
            if (verdict == Verdict::row) rows.push_back(std::move(*found));
            // A false from a deeper level is handed up at once, so the loops above stop too. Rows
            // found before that stay in the list.
            if (verdict == Verdict::descend && values->isDirectory && !PackageNames::isPackageName(name) &&
                !enumerate(path, level + 1, rows))
                return false;
        }
        return true;
    }

    // Entries directly in a root are level 1, so enumerate starts at level 2. Its result is not
    // needed here: after a cancel the rows found so far are returned.
    std::vector<LargeFile> candidateRows(const Entry& candidate) const {
        if (isCancelled()) return {};
        auto [verdict, found] = judge(candidate, 1);
        if (verdict == Verdict::row) return {std::move(*found)};
        if (verdict == Verdict::skip || PackageNames::isPackageName(candidate.name)) return {};
        std::vector<LargeFile> rows;
        enumerate(candidate.path, 2, rows);
        return rows;
    }
};

}  // namespace

// Builds the model's name from the manifest's path below the manifests folder. The first part, the
// registry host, is dropped and the last becomes the tag. host/library/foo/7b gives foo:7b, while
// host/user/foo/7b gives user/foo:7b.
std::string AIModelScanner::ollamaModelName(const fs::path& manifest, const fs::path& manifestsFolder) {
    const std::string path = standardizedPath(manifest);
    const std::string root = standardizedPath(manifestsFolder);
    std::vector<std::string> parts;
    if (path.starts_with(root + "/"))
        for (const auto& part : fs::path(path.substr(root.size() + 1)))
            if (!part.empty()) parts.push_back(part.string());
    if (parts.size() < 2) return manifest.filename().string();
    std::vector<std::string> inner(parts.begin() + 1, parts.end() - 1);
    if (!inner.empty() && inner.front() == "library") inner.erase(inner.begin());
    std::string base;
    for (const auto& part : inner) base.append(base.empty() ? "" : "/").append(part);
    if (base.empty()) base = parts[1];
    return base + ":" + parts.back();
}

// A decoded manifest becomes one row made of the manifest and the blobs that no other manifest
// names. The result is empty when the root may not be read, the manifests folder is missing or
// readManifests gives no list.
std::vector<LargeFile> AIModelScanner::ollamaModels(const fs::path& home, const Environment& environment,
                                                    ScanAccess access, std::stop_token stop) {
    const auto root = AIModelScanPolicy::ollamaRoot(home, environment);
    const std::string manifestsFolder = standardizedPath(root / "manifests");
    const std::string blobsFolder = standardizedPath(root / "blobs");
    struct stat status {};
    if (!canRead(root, home, access) || ::lstat(manifestsFolder.c_str(), &status) != 0) return {};
    const auto manifests = readManifests(manifestsFolder, stop);
    if (!manifests) return {};

    // A blob is this model's alone only when no other manifest file names its
    // digest, whether or not that file decodes: one that does not still
    // belongs to a model that needs the blob.
    std::map<std::string, int> usage;
    for (const auto& manifest : *manifests)
        for (const auto& digest : manifest.digests) usage.emplace(digest, 0);
    // Adds at most 1 per manifest, even if the digest occurs twice in it. A digest found in two
    // manifests reaches 2, which leaves its blob out of both models.
    for (auto& [digest, count] : usage)
        for (const auto& manifest : *manifests) count += manifest.text.find(digest) != std::string::npos;

    std::vector<LargeFile> rows;
    for (const auto& manifest : *manifests) {
        if (!manifest.decodes) continue;
        // The manifest's own size and date are not counted; only its blobs set the total.
        Values total{true, false, 0, distantPast()};
        std::vector<fs::path> components{manifest.path};
        for (const auto& digest : manifest.digests) {
            const auto name = blobName(digest);
            if (!name) continue;
            const auto blob = blobsFolder + "/" + *name;
            const auto measured = measuredFile(blob);
            if (!measured) continue;
            total.lastUsed = std::max(total.lastUsed, measured->lastUsed);
            // A shared blob still counts for the last use, but not for size or components. The
            // size is thus what removing this model alone frees, and the blob stays for the
            // others.
            if (usage[digest] != 1) continue;
            total.bytes += measured->bytes;
            components.emplace_back(blob);
        }
        if (total.bytes <= 0) continue;
        rows.push_back(modelRow(home, Store::ollama, manifest.path, total,
                                ollamaModelName(manifest.path, manifestsFolder), std::move(components)));
    }
    return rows;
}

std::vector<LargeFile> AIModelScanner::huggingFaceHubModels(const fs::path& home, const Environment& environment,
                                                            ScanAccess access, std::stop_token stop) {
    const auto root = AIModelScanPolicy::huggingFaceHubRoot(home, environment);
    if (!canRead(root, home, access)) return {};
    std::vector<LargeFile> rows;
    for (const auto& entry : children(standardizedPath(root))) {
        if (stop.stop_requested()) break;
        if (!entry.values.isDirectory || !entry.name.starts_with("models--")) continue;
        const auto size = walked(entry.path, stop);
        if (size.bytes == 0) continue;
        // "models--org--name" is the repository org/name.
        const std::string_view rest = std::string_view(entry.name).substr(8);
        std::string id;
        for (std::size_t i = 0; i < rest.size(); ++i) {
            // For "org--name" the pair at index 3 adds one slash and i moves on by an extra step,
            // so index 5 comes next. A single dash is copied as it is.
            const bool separator = rest.substr(i, 2) == "--";
            id += separator ? '/' : rest[i];
            i += separator;
        }
        rows.push_back(modelRow(home, Store::huggingFaceHub, entry.path, size, id, {entry.path}));
    }
    return rows;
}

std::vector<LargeFile> AIModelScanner::folderModels(Store store, const fs::path& home, const Environment& environment,
                                                    ScanAccess access, std::stop_token stop) {
    std::vector<LargeFile> rows;
    for (const auto& root : AIModelScanPolicy::roots(store, home, environment)) {
        if (!canRead(root, home, access)) continue;
        const std::string folder = standardizedPath(root);
        const auto names =
            store == Store::huggingFaceAppCache ? installedModelNames(folder) : std::map<std::string, std::string>{};
        FolderStoreScan{home, store, names, stop, rows}.collect(folder, {});
    }
    return rows;
}

// Runs the stores one after another: manifests first, then the hub, then the folder stores. The
// order of the rows follows from this, and a stop also ends the loop between stores.
std::vector<LargeFile> AIModelScanner::knownStoreModels(const fs::path& home, const Environment& environment,
                                                        ScanAccess access, std::stop_token stop) {
    auto rows = ollamaModels(home, environment, access, stop);
    for (auto& row : huggingFaceHubModels(home, environment, access, stop)) rows.push_back(std::move(row));
    for (const auto store : AIModelScanPolicy::folderStores) {
        if (stop.stop_requested()) break;
        for (auto& row : folderModels(store, home, environment, access, stop)) rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<LargeFile> AIModelScanner::looseWeights(const fs::path& home, const Environment& environment,
                                                    ScanAccess access, int64_t sizeFloor,
                                                    const std::function<bool()>& isCancelled) {
    // An empty callback would throw when called, so a constant false replaces it. Sweep refers to
    // this local, which therefore has to be declared before it.
    const std::function<bool()> cancelled = isCancelled ? isCancelled : [] { return false; };
    Sweep sweep{home, access, sizeFloor, cancelled, {}};
    for (const auto& root : AIModelScanPolicy::allRoots(home, environment)) sweep.knownRoots.insert(resolvedPath(root));
    std::vector<Entry> candidates;
    for (const auto& root : AIModelScanPolicy::looseWeightRoots(home)) {
        if (!canRead(root, home, access)) continue;
        for (auto& entry : children(standardizedPath(root))) candidates.push_back(std::move(entry));
    }
    const auto found = ConcurrentMap::values(candidates, looseWeightWorkers,
                                             [&](const Entry& candidate) { return sweep.candidateRows(candidate); });
    std::vector<LargeFile> rows;
    for (const auto& part : found) rows.insert(rows.end(), part.begin(), part.end());
    return rows;
}

// The options move into the producer, which may run after this call has returned. Home,
// environment and time are filled in when it runs, and the time is read once so that the rows are
// compared against one moment.
EventStream<LargeFile> AIModelScanner::scanStream(Options options) {
    return EventStream<LargeFile>::make([options = std::move(options)](EventStream<LargeFile>::Sink& sink) {
        const auto stop = sink.stopToken();
        const auto home = options.home.value_or(PlatformRoots::current().home);
        const auto environment = options.environment.value_or(AIModelScanPolicy::processEnvironment());
        const auto now = options.now.value_or(Clock::shared()->now());
        const auto rows = options.pass == AIModelScanPass::knownStores
                              ? knownStoreModels(home, environment, options.access, stop)
                              : looseWeights(home, environment, options.access, looseWeightSizeFloor,
                                             [&] { return stop.stop_requested(); });
        for (const auto& row : rows) {
            if (stop.stop_requested()) return;
            // A row of exactly minBytes passes. Loose weights have met looseWeightSizeFloor before
            // this, so the higher of the two limits counts.
            if (row.sizeBytes < options.minBytes) continue;
            if (!LargeFileScanner::passesStaleFilter(row.lastUsed, options.staleDays, now)) continue;
            if (!sink.send(row)) return;
        }
    });
}

EventStream<LargeFile> AIModelScanner::scanStream(int64_t minBytes, int staleDays, ScanAccess access,
                                                  AIModelScanPass pass) const {
    // The three empty values leave home, environment and time to the defaults of the other
    // overload.
    return scanStream(Options{minBytes, staleDays, access, pass, std::nullopt, std::nullopt, std::nullopt});
}

}  // namespace vantorel
