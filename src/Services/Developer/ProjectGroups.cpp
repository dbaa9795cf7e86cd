#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <thread>

#include "Platform/PlatformRoots.h"
#include "Services/DevPolicies/ReinstallSafetyEvaluator.h"
#include "Services/Developer/ArtifactKinds.h"
#include "Services/Developer/DevScanner.h"
#include "Services/Developer/ListedFolder.h"
#include "Services/Developer/DeveloperSafety.h"
#include "Services/Safety/DeletionSafetyPolicy.h"
#include "Services/Safety/ProtectedLocations.h"
#include "Services/Verdicts/ExcludedPathsStore.h"
#include "Services/Verdicts/UserOverridesStore.h"
#include "Utilities/FolderSizing.h"
#include "Utilities/Localization.h"
#include "Utilities/PathContainment.h"
#include "Utilities/StandardizedPath.h"

// Project groups: a project's rebuildable folders with their verdicts,
// held back or dropped by the project's activity, then sized.
namespace vantorel {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t concurrentSizings = 4;
constexpr int fallbackWindowDays = 180;

// Whether `folder` inside the project root is a folder and no link, looked
// up on the disk: the path is only joined as text, its parts never split.
bool isRealFolderIn(const fs::path& root, const std::string& folder) {
    std::string path = root.native();
    if (!path.ends_with('/')) path += '/';
    path += folder;
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

void replaceAll(std::string& text, std::string_view from, const std::string& to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

std::string changingInto(const fs::path& folder, std::string_view command) {
    return "cd " + DevScanner::shellQuoted(folder.string()) + " && " + std::string(command);
}

}  // namespace

std::string DevScanner::shellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

std::optional<std::string> DevScanner::reinstallCommand(const ProjectArtifactRule& rule, const fs::path& root) {
    return reinstallCommandIn(rule, root, {});
}

std::optional<std::string> DevScanner::reinstallCommandIn(const ProjectArtifactRule& rule, const fs::path& root,
                                                          const KnownFolderItems& known) {
    switch (rule.reinstall.kind) {
    case ReinstallInstruction::Kind::command: {
        // The template quotes the placeholder for a plain path; a path
        // holding quotes or "$(...)" must stay one word, so the quoted
        // placeholder becomes a single-quoted path.
        auto text = rule.reinstall.text;
        const auto quoted = shellQuoted(root.string());
        replaceAll(text, "\"{root}\"", quoted);
        replaceAll(text, "{root}", quoted);
        return text;
    }
    case ReinstallInstruction::Kind::guidance:
        return localized(rule.reinstall.text);
    case ReinstallInstruction::Kind::nodePackageManager:
        return changingInto(root, installCommand(detectNodePackageManager(root, known)));
    case ReinstallInstruction::Kind::cocoaPods: {
        std::error_code error;
        const auto listed = known.exists ? known.exists("ios/Podfile") : std::nullopt;
        const auto folder = (listed ? *listed : fs::exists(root / "ios/Podfile", error)) ? root / "ios" : root;
        return changingInto(folder, "pod install");
    }
    case ReinstallInstruction::Kind::none:
        return std::nullopt;
    }
    return std::nullopt;
}

std::vector<DevScanner::SizedArtifactIntermediate> DevScanner::collectArtifacts(
    const fs::path& projectRoot, const std::vector<ProjectType>& types, ScanAccess access,
    const NonProjectFolders* nonProjectFolders) {
    return collectArtifacts({projectRoot, types}, access, nonProjectFolders);
}

std::vector<DevScanner::SizedArtifactIntermediate> DevScanner::collectArtifacts(
    const ProjectCandidate& candidate, ScanAccess access, const NonProjectFolders* nonProjectFolders) {
    const auto& projectRoot = candidate.root;
    const auto& types = candidate.types;
    const auto home = PlatformRoots::current().home;
    std::vector<SizedArtifactIntermediate> collected;
    // Whoever hands the home folder in as a project: "~/bin" and "~/build"
    // are the user's own.
    const auto* seen = candidate.seen.get();
    const auto identity = seen && seen->identity ? seen->identity : FileIdentity::of(projectRoot.string());
    const auto standardizedRoot = standardizedPath(projectRoot);
    const bool userFolder = nonProjectFolders ? nonProjectFolders->contains(standardizedRoot, identity)
                                              : NonProjectFolders(home).contains(standardizedRoot, identity);
    if (userFolder) return collected;
    // The listing speaks for the root only under the name it was read by:
    // the rebuild proof is looked up beside the artefact's standardized path.
    const ListedFolder listed(seen && standardizedRoot == projectRoot.native() ? &seen->entries : nullptr);
    const auto known = listed.known();
    for (const auto& rule : ProjectArtifactCatalog::rules()) {
        if (std::find(types.begin(), types.end(), rule.projectType) == types.end()) continue;
        // "node_modules/.vite" inside a "node_modules" already taken goes
        // with it, unasked.
        if (rule.folder.find('/') != std::string::npos) {
            const auto path = (projectRoot / rule.folder).native();
            const auto inside = [&](const SizedArtifactIntermediate& item) {
                return PathContainment::isInside(path, item.path.native());
            };
            if (std::any_of(collected.begin(), collected.end(), inside)) continue;
        }
        // Every test must pass; the one that fails most often, and costs a
        // single look-up, goes first.
        const auto realFolder = listed.isRealFolder(rule.folder);
        if (!(realFolder ? *realFolder : isRealFolderIn(projectRoot, rule.folder))) continue;
        const auto url = projectRoot / rule.folder;
        if (!rule.matchesRoot(projectRoot, known)) continue;
        if (!ProtectedLocations::isReadable(url, access, home)) continue;
        if (rule.refusesArtifact(url)) continue;
        if (!DeletionSafetyPolicy::isOfferedForCleanup(url) || ExcludedPathsStore::isExcluded(url)) continue;
        auto reinstall = reinstallCommandIn(rule, projectRoot, known);
        auto safety =
            DeveloperSafety::forStaleProjectArtifact(rule.kind, url, std::move(reinstall), rule.level, std::nullopt);
        // The proof of a rebuild lies beside the artefact: the listing knows
        // it when the artefact lies in the root itself.
        const bool inRoot = rule.folder.find('/') == std::string::npos;
        const auto reinstallSafety =
            ReinstallSafetyEvaluator::evaluate(rule.kind, url, inRoot ? known : KnownFolderItems{});
        // Two rules naming one folder: the later one speaks for it.
        const auto same = std::find_if(collected.begin(), collected.end(),
                                       [&](const SizedArtifactIntermediate& item) { return item.path == url; });
        SizedArtifactIntermediate item{rule.kind, url, projectRoot, std::move(safety), reinstallSafety};
        if (same != collected.end())
            *same = std::move(item);
        else
            collected.push_back(std::move(item));
    }
    // "node_modules/.vite" goes with "node_modules", never beside it.
    std::vector<SizedArtifactIntermediate> outermost;
    for (const auto& item : collected) {
        const bool nested =
            std::any_of(collected.begin(), collected.end(), [&](const SizedArtifactIntermediate& other) {
                return PathContainment::isInside(item.path.string(), other.path.string());
            });
        if (!nested) outermost.push_back(item);
    }
    return outermost;
}

std::pair<std::optional<ProjectGroup>, int> DevScanner::sizeProjectGroup(const ProjectCandidate& candidate,
                                                                         ScanAccess access,
                                                                         const ProjectListingFilter& filter) {
    const auto collected = collectArtifacts(candidate, access, filter.nonProjectFolders.get());
    if (collected.empty()) return {std::nullopt, 0};
    const auto home = PlatformRoots::current().home;
    if (ProjectActivityPolicy::isInUse(candidate.root, filter.live, access, home)) return {std::nullopt, 0};

    const int windowDays = filter.staleDays == 0 ? fallbackWindowDays : filter.staleDays;
    const auto cutoff = filter.now - std::chrono::days(windowDays);
    std::vector<fs::path> paths;
    for (const auto& item : collected) paths.push_back(item.path);
    const auto activity =
        ProjectActivityPolicy::activity(cutoff, candidate.root, paths, access, home, filter.activityEntryLimit);

    // Whether the project is listed depends on its activity and the setting
    // alone; each artefact's level also on its own facts. Git is asked once
    // the scan has ended.
    if (!DeveloperSafety::artifactVerdict({.activity = activity, .staleDays = filter.staleDays}))
        return {std::nullopt, 0};

    const auto sizes = FolderSizing::directorySizes(paths, FolderSizing::Split::adaptive);
    ProjectGroup group{candidate.root.filename().string(), candidate.root, candidate.types, {}};
    for (const auto& item : collected) {
        const auto size = sizes.find(standardizedPath(item.path));
        ProjectCacheArtifact artifact;
        artifact.kind = item.kind;
        artifact.path = item.path;
        artifact.projectRoot = item.projectRoot;
        artifact.sizeBytes = size == sizes.end() ? 0 : size->second;
        artifact.lastModified = FolderSizing::contentModificationDate(item.path);
        const bool chosen = UserOverridesStore::read(item.path).has_value();
        const auto verdict =
            DeveloperSafety::artifactVerdict({.automatic = item.safetyInfo.level,
                                              .chosen = chosen ? std::optional(item.safetyInfo.level) : std::nullopt,
                                              .activity = activity,
                                              .staleDays = filter.staleDays,
                                              .git = std::nullopt,
                                              .reinstall = item.reinstallSafety});
        artifact.safetyInfo = item.safetyInfo;
        artifact.safetyInfo.level = verdict->level;
        artifact.reinstallSafety = item.reinstallSafety;
        artifact.gitStatus = GitWorktreeStatus::unknown;
        artifact.checkFirstReason = verdict->reason;
        group.artifacts.push_back(std::move(artifact));
    }
    std::stable_sort(
        group.artifacts.begin(), group.artifacts.end(),
        [](const ProjectCacheArtifact& a, const ProjectCacheArtifact& b) { return a.sizeBytes > b.sizeBytes; });
    group.hashArtifactPlaces();
    const int count = static_cast<int>(group.artifacts.size());
    return {std::move(group), count};
}

DevScanner::GroupsBuilt DevScanner::buildProjectGroups(const std::vector<ProjectCandidate>& candidates,
                                                       ScanAccess access, const ProjectListingFilter& filter,
                                                       const GroupCallback& onGroup, std::stop_token stop,
                                                       const GroupSizer& sizer) {
    GroupsBuilt built;
    if (candidates.empty()) return built;
    const GroupSizer& size = sizer ? sizer : GroupSizer(sizeProjectGroup);
    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::pair<std::optional<ProjectGroup>, int>> results;
    std::size_t next = 0;
    const auto workerCount = std::min(concurrentSizings, candidates.size());
    std::size_t working = workerCount;
    // A few workers for the whole discovery, each taking the next candidate
    // as it ends one: a thread started for every project cost more than
    // collecting a small project's artefacts. A stop keeps the next
    // candidates from starting, never a worker's first.
    const auto work = [&] {
        for (bool first = true;; first = false) {
            const ProjectCandidate* candidate = nullptr;
            {
                std::lock_guard guard(lock);
                if (next == candidates.size() || (!first && stop.stop_requested())) {
                    --working;
                    changed.notify_one();
                    return;
                }
                candidate = &candidates[next++];
            }
            auto result = size(*candidate, access, filter);
            std::lock_guard guard(lock);
            results.push_back(std::move(result));
            changed.notify_one();
        }
    };
    std::vector<std::jthread> workers;
    workers.reserve(workerCount);
    for (std::size_t i = 0; i < workerCount; ++i) workers.emplace_back(work);
    std::unique_lock guard(lock);
    for (;;) {
        changed.wait(guard, [&] { return !results.empty() || working == 0; });
        if (results.empty()) break;
        auto [group, count] = std::move(results.front());
        results.pop_front();
        guard.unlock();
        built.artifactsSized += count;
        if (group) {
            if (onGroup) onGroup(*group);
            built.groups.push_back(std::move(*group));
        }
        guard.lock();
    }
    return built;
}

}  // namespace vantorel
