/*
 * Turns kept paths into rows, merges rows that share a key and later fills in their sizes. A
 * placeholder starts at size 0 with the oldest possible date; the size jobs then send one event
 * per row with the real figures. Paths are standardized at each stage, because that text is the
 * key by which duplicates are found and sizes are matched.
 */
#include <algorithm>
#include <map>
#include <set>

#include "Services/DevPolicies/ReinstallSafetyEvaluator.h"
#include "Services/Developer/DevScanner.h"
#include "Utilities/FolderSizing.h"
#include "Utilities/StandardizedPath.h"

// Developer-tool rows: one per definition that kept a path, merged by
// explanation key, then measured together.
namespace vantorel {

namespace fs = std::filesystem;

namespace {

bool existsOnDisk(const std::string& path) {
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

std::string keyOf(const std::string& label) {
    const auto& keys = DevScanner::toolExplanationKeys();
    const auto found = keys.find(label);
    return found == keys.end() ? label : found->second;
}

}  // namespace

// The rollup and the verdict read keptPaths and not the local copy, which is moved from in the
// same call where argument order is unspecified.
DevTool DevScanner::placeholderRow(const std::string& label, const std::vector<fs::path>& keptPaths) {
    std::vector<fs::path> paths;
    for (const auto& path : keptPaths) paths.emplace_back(standardizedPath(path));
    const auto primary = keptPaths.empty() ? std::nullopt : std::optional<fs::path>(keptPaths.front());
    return DevTool::make(keyOf(label), label, std::move(paths), 0, {}, distantPast(), false, true,
                         automaticSafetyInfo(label, primary), reinstallRollup(keptPaths));
}

std::vector<DevTool> DevScanner::groupDevToolsByDefinitionKey(const std::vector<DevTool>& rows) {
    // The map sorts by key, so this list remembers the order of first appearance. With the stable
    // sort, sizes 5, 9, 5 come out as 9, then the first 5, then the second.
    std::vector<std::string> keys;
    std::map<std::string, std::vector<DevTool>> groups;
    for (const auto& row : rows) {
        auto& group = groups[row.definitionKey];
        if (group.empty()) keys.push_back(row.definitionKey);
        group.push_back(row);
    }
    std::vector<DevTool> merged;
    for (const auto& key : keys) merged.push_back(mergeDevTools(key, groups[key]));
    std::stable_sort(merged.begin(), merged.end(),
                     [](const DevTool& a, const DevTool& b) { return a.sizeBytes > b.sizeBytes; });
    return merged;
}

DevTool DevScanner::mergeDevTools(const std::string& definitionKey, const std::vector<DevTool>& members) {
    // A lone row is returned untouched, without the duplicate and disk checks below.
    if (members.size() == 1) return members.front();
    const DevTool* primary = &members.front();
    // The member with the most paths lends its name and verdict. The comparison is strict, so with
    // 2, 3 and 3 paths the second member wins.
    for (const auto& member : members)
        if (member.paths.size() > primary->paths.size()) primary = &member;

    std::vector<fs::path> kept;
    std::set<std::string> seen;
    for (const auto& member : members)
        for (const auto& path : member.paths) {
            auto standardized = standardizedPath(path);
            // Skipping repeats before the disk look-up means a path listed by several members is
            // checked and kept once.
            if (!seen.insert(standardized).second) continue;
            if (existsOnDisk(standardized)) kept.emplace_back(std::move(standardized));
        }

    std::map<std::string, int64_t> sizes;
    int64_t total = 0;
    for (const auto& path : kept) {
        const auto key = path.string();
        int64_t value = 0;
        // The first member that knows a size for the path decides it. A folder of 300 bytes listed
        // by two members adds 300 to the total, not 600; one without a known size adds 0.
        for (const auto& member : members) {
            const auto found = member.pathSizeBytesByPath.find(key);
            if (found != member.pathSizeBytesByPath.end()) {
                value = found->second;
                break;
            }
        }
        sizes[key] = value;
        total += value;
    }
    Date newest = distantPast();
    bool selected = false;
    for (const auto& member : members) {
        newest = std::max(newest, member.lastModified);
        selected = selected || member.isSelected;
    }
    const bool detected = !kept.empty();
    // Worked out before the call below, which moves the kept paths away.
    auto rollup = reinstallRollup(kept);
    return DevTool::make(definitionKey, primary->toolName, std::move(kept), total, std::move(sizes), newest, selected,
                         detected, primary->safetyInfo, rollup);
}

// One missing lockfile decides the whole row at once. Otherwise a single applicable path is enough
// for reinstallable, and an empty list gives notApplicable.
ReinstallSafetyStatus DevScanner::reinstallRollup(const std::vector<fs::path>& paths) {
    bool anyApplicable = false;
    for (const auto& path : paths) {
        const auto status = ReinstallSafetyEvaluator::evaluateByFolderNameDeleting(path);
        if (status == ReinstallSafetyStatus::missingLockfile) return ReinstallSafetyStatus::missingLockfile;
        anyApplicable = anyApplicable || status != ReinstallSafetyStatus::notApplicable;
    }
    return anyApplicable ? ReinstallSafetyStatus::reinstallable : ReinstallSafetyStatus::notApplicable;
}

void DevScanner::runDevToolSizeJobs(const std::vector<DevToolSizeJob>& jobs, Sink& sink) {
    std::vector<fs::path> all;
    for (const auto& job : jobs) all.insert(all.end(), job.paths.begin(), job.paths.end());
    const auto measured =
        FolderSizing::directorySizes(all, FolderSizing::Split::adaptive, false, {}, {}, sink.stopToken());
    for (const auto& job : jobs) {
        if (sink.isCancelled()) return;
        DeveloperScanEvents::DevToolSizeResolved event{job.toolID, {}, 0, distantPast()};
        for (const auto& path : job.paths) {
            const auto key = standardizedPath(path);
            const auto found = measured.find(key);
            // A path the measurement has no entry for counts as 0 bytes, so it still appears in
            // the event.
            const int64_t bytes = found == measured.end() ? 0 : found->second;
            event.pathSizeBytesByPath[key] = bytes;
            event.lastModified = std::max(event.lastModified, FolderSizing::contentModificationDate(path));
        }
        // Summed from the map and not in the loop above, so two spellings of one folder, which
        // share a standardized key, count once.
        for (const auto& [_, bytes] : event.pathSizeBytesByPath) event.sizeBytes += bytes;
        if (!sink.send(std::move(event))) return;
    }
}

}  // namespace vantorel
