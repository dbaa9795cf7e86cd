/*
 * Keeps the simulator runtimes the user has excluded, keyed by image ID, and decides whether a
 * given runtime is one of them. A runtime matches by its ID or by its build, and failing that by
 * an entry in the older list of excluded paths. Such an entry is turned into one of this store's
 * own when it is found, so asking about a whole runtime can write to both stores, while asking by
 * ID and build only reads.
 */
#include "Services/Simulators/ExcludedSimulatorRuntimesStore.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "Platform/PlatformRoots.h"
#include "Services/Safety/DeletionSafetyPolicy.h"
#include "Services/Simulators/SimulatorRuntimeDownloads.h"
#include "Services/Verdicts/ExcludedPathsStore.h"
#include "Platform/AsciiCase.h"
#include "Utilities/StandardizedPath.h"

namespace vantorel {

// The key names and the date encoding must stay in step with `from_json`, which requires all five
// keys.
void to_json(nlohmann::json& json, const ExcludedSimulatorRuntimeEntry& entry) {
    json = nlohmann::json{{"imageID", entry.imageID},
                          {"build", entry.build},
                          {"displayName", entry.displayName},
                          {"sizeBytes", entry.sizeBytes},
                          {"dateAdded", JSONPathFile::encodeDate(entry.dateAdded)}};
}

void from_json(const nlohmann::json& json, ExcludedSimulatorRuntimeEntry& entry) {
    entry.imageID = json.at("imageID").get<std::string>();
    entry.build = json.at("build").get<std::string>();
    entry.displayName = json.at("displayName").get<std::string>();
    const auto& size = json.at("sizeBytes");
    // Reading 1.5 as an integer would quietly give 1, so a fraction is refused here. Like a
    // missing key, it throws.
    if (!size.is_number_integer())
        throw nlohmann::json::type_error::create(302, "a size must be a whole number of bytes", &json);
    entry.sizeBytes = size.get<std::int64_t>();
    entry.dateAdded = JSONPathFile::decodeDate(json.at("dateAdded"));
}

namespace ExcludedSimulatorRuntimesStore {
namespace {

using Entries = JSONPathStore<ExcludedSimulatorRuntimeEntry>::Entries;

std::filesystem::path legacyVolumesFolder() {
    return PlatformRoots::current().library / "Developer/CoreSimulator/Volumes";
}

}  // namespace

JSONPathStore<ExcludedSimulatorRuntimeEntry>& store() {
    static JSONPathStore<ExcludedSimulatorRuntimeEntry> shared(fileName);
    return shared;
}

bool isExcluded(const std::string& imageID, const std::string& build) {
    return store().read([&](const Entries& entries) {
        // The lookup by ID is tried first; the scan over the builds catches the same runtime under
        // another image ID.
        if (entries.contains(imageID)) return true;
        return std::any_of(entries.begin(), entries.end(),
                           [&](const auto& item) { return SimulatorRuntimes::isSameBuild(item.second.build, build); });
    });
}

// Finds the old path entry that covers this runtime, first by its present location, then by build
// among the direct children of the old volumes folder. The returned key is what the caller
// removes.
std::optional<std::string> legacyPathKey(const SimulatorRuntime& runtime) {
    if (ExcludedPathsStore::contains(runtime.locationURL)) return ExcludedPathsStore::canonicalKey(runtime.locationURL);
    const auto volumes = ExcludedPathsStore::canonicalKey(legacyVolumesFolder());
    for (const auto& path : ExcludedPathsStore::allExcludedPaths()) {
        if (parentPath(path) != volumes) continue;
        const auto name = lastComponent(path);
        // The build is whatever follows the last underscore: "iOS_21A328" gives "21A328". A name
        // without an underscore can't be matched and is passed over.
        const auto underscore = name.rfind('_');
        if (underscore == std::string::npos) continue;
        if (SimulatorRuntimes::isSameBuild(std::string_view(name).substr(underscore + 1), runtime.build)) return path;
    }
    return std::nullopt;
}

bool isExcluded(const SimulatorRuntime& runtime, Date now) {
    if (isExcluded(runtime.id, runtime.build)) return true;
    const auto legacy = legacyPathKey(runtime);
    if (!legacy) return false;
    // The old path entry goes only once the runtime's own entry is saved, so
    // a failed save leaves it to be found again by the next scan.
    if (write(runtime, now)) ExcludedPathsStore::remove(std::filesystem::path(*legacy));
    // Excluded even when the save failed, since the old entry still stands.
    return true;
}

std::vector<ExcludedSimulatorRuntimeEntry> allEntries() {
    auto entries = store().read([](const Entries& stored) {
        std::vector<ExcludedSimulatorRuntimeEntry> found;
        found.reserve(stored.size());
        for (const auto& [key, entry] : stored) found.push_back(entry);
        return found;
    });
    // Sorted on the copy, after the read has ended. Names that differ only in case compare equal
    // and keep the order the store gave them.
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return DeletionSafetyPolicy::compareNumerically(lowercased(a.displayName), lowercased(b.displayName)) < 0;
    });
    return entries;
}

bool write(const SimulatorRuntime& runtime, Date date) {
    // The file keeps whole seconds; so does the entry kept in memory.
    date = std::chrono::floor<std::chrono::seconds>(date);
    return store().update([&](Entries& entries) {
        // Excluding the same image ID again replaces the whole entry, its date included, instead
        // of adding a second one.
        entries.insert_or_assign(runtime.id,
                                 ExcludedSimulatorRuntimeEntry{runtime.id, runtime.build, runtime.safetyInfo.headline,
                                                               runtime.sizeBytes, date});
        return true;
    });
}

}  // namespace ExcludedSimulatorRuntimesStore
}  // namespace vantorel
