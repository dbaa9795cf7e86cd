/*
 * Collects the bundle identifiers, team identifiers and app groups claimed by installed apps,
 * running apps and launchd jobs. gather first works out which bundles and loose programs matter,
 * then reads their property lists and signatures in parallel, and last merges the results one by
 * one through Assembly. Maps keyed by standardized path carry the results from the reading to the
 * merging, and a shared set of visited paths keeps code met by several routes from being added
 * twice. The given user apps are merged first, because the counts of their successes and failures
 * decide whether app groups can be judged.
 */
#include "Services/Apps/InstalledCodeEvidence.h"

#include <dirent.h>
#include <sys/stat.h>

#include <map>
#include <thread>

#include "Platform/AppBundleReach.h"
#include "Platform/AppBundles.h"
#include "Platform/PlatformRoots.h"
#include "Platform/RunningApps.h"
#include "Platform/AsciiCase.h"
#include "Utilities/ConcurrentMap.h"
#include "Utilities/StandardizedPath.h"

namespace vantorel {

namespace fs = std::filesystem;

namespace {

// Written in lower case, because lookups go through lowercasedExtension; an entry with a capital
// would never match.
const std::set<std::string, std::less<>> ownerCodeExtensions{"app", "appex", "xpc", "systemextension"};
const std::set<std::string, std::less<>> skippedFolderExtensions{"lproj", "momd",     "nib",       "storyboardc",
                                                                 "dsym",  "xcassets", "scnassets", "car"};
// Compared exactly as spelled, unlike the extensions above: "Headers" is skipped, "headers" is
// not.
const std::set<std::string, std::less<>> skippedFolderNames{
    "_CodeSignature", "Headers", "PrivateHeaders", "Modules", "node_modules", "__pycache__", "site-packages"};

std::string uppercased(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), asciiUpper);
    return result;
}

// hardware_concurrency may return 0 when the count is unknown; the lower bound keeps one worker.
int width() {
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

// Keeps the first spelling of each path, in the given order; two spellings are equal when their
// standardized paths are.
std::vector<fs::path> uniqued(const std::vector<fs::path>& urls) {
    std::vector<fs::path> kept;
    std::set<std::string> seen;
    for (const auto& url : urls)
        if (seen.insert(standardizedPath(url)).second) kept.push_back(url);
    return kept;
}

// Files and skipped folders are entries too, with both flags false, because they use up the walk's
// budget. Owner code is marked only on folders that are descended into.
struct WalkEntry {
    fs::path url;
    bool descends = false;
    bool isOwnerCode = false;
};

// The folder's visible entries, at most `budget` of them, in the order the
// file system gives them; none when it cannot be listed.
std::optional<std::vector<WalkEntry>> listForWalk(const fs::path& folder, int budget) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return std::nullopt;
    std::vector<WalkEntry> entries;
    while (static_cast<int>(entries.size()) < budget) {
        const dirent* item = ::readdir(dir);
        if (!item) break;
        const std::string_view name = item->d_name;
        // Hidden names are passed over before an entry is made, so they cost no budget.
        if (name.starts_with('.')) continue;
        WalkEntry entry{folder / std::string(name)};
        struct stat status {};
        // lstat keeps links from being followed, so the walk cannot loop or leave the bundle
        // through one.
        if (::lstat(entry.url.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && !skippedFolderNames.contains(name)) {
            const auto extension = lowercasedExtension(name);
            if (!skippedFolderExtensions.contains(extension)) {
                entry.descends = true;
                entry.isOwnerCode = ownerCodeExtensions.contains(extension);
            }
        }
        entries.push_back(std::move(entry));
    }
    ::closedir(dir);
    return entries;
}

// One breadth-first walk. The queue only grows; index marks the next folder to list, and result
// holds the code bundles in the order they were met.
struct NestedWalk {
    std::vector<fs::path> queue;
    int budget = 0;
    std::size_t index = 0;
    std::vector<fs::path> result;

    // Listings must arrive in queue order, as index merely moves on by one. A folder that could
    // not be listed still moves it, or the walk would ask for that folder forever.
    void take(const std::optional<std::vector<WalkEntry>>& listing) {
        if (budget <= 0) return;
        ++index;
        if (!listing) return;
        for (const auto& entry : *listing) {
            // The entry that brings the budget to 0 is not taken itself: with a budget of 3, the
            // first two entries are looked at and the walk ends on the third.
            if (--budget == 0) return;
            if (!entry.descends) continue;
            // Code bundles are queued as well as reported, so code nested inside nested code is
            // found too.
            queue.push_back(entry.url);
            if (entry.isOwnerCode) result.push_back(entry.url);
        }
    }
};

struct CodeRead {
    std::optional<std::string> bundleID;
    std::optional<CodeSignature> signature;
};

// Assembles the evidence from what was read beforehand; anything missing is
// read on the spot.
class Assembly {
public:
    // The maps and the visited set share one kind of key, the standardized path; a key made any
    // other way would miss and cause a second read.
    std::map<std::string, CodeRead> codeByPath;
    std::map<std::string, std::vector<fs::path>> nestedByPath;
    std::map<std::string, std::optional<CodeSignature>> programByPath;
    InstalledCodeEvidence evidence;
    std::set<std::string> visited;

    // Tells whether the signature of the bundle, and of its nested code when included, could be
    // read. A bundle visited before adds nothing and gives true, so the result says something
    // about a bundle only on its first visit.
    bool addBundle(const fs::path& bundle, bool includingNestedCode) {
        const auto key = standardizedPath(bundle);
        if (!visited.insert(key).second) return true;
        bool ok = addCode(readOf(bundle, key));
        if (!includingNestedCode) return ok;
        const auto nested = nestedByPath.find(key);
        const auto list =
            nested != nestedByPath.end() ? nested->second : InstalledCodeEvidence::nestedCodeBundleURLs(bundle);
        for (const auto& code : list) {
            const auto codeKey = standardizedPath(code);
            if (!visited.insert(codeKey).second) continue;
            // One unreadable piece of nested code fails the whole bundle, yet the loop goes on to
            // collect the claims of the rest.
            if (!addCode(readOf(code, codeKey))) ok = false;
        }
        return ok;
    }

    void addProgram(const fs::path& program) {
        const auto key = standardizedPath(program);
        if (!visited.insert(key).second) return;
        const auto found = programByPath.find(key);
        // A key found with no signature means the read was already tried and failed, so it is not
        // repeated.
        const auto signature = found != programByPath.end() ? found->second : CodeSignature::read(program);
        if (signature) evidence.add(*signature);
    }

private:
    CodeRead readOf(const fs::path& url, const std::string& key) {
        if (const auto found = codeByPath.find(key); found != codeByPath.end()) return found->second;
        return {InstalledCodeEvidence::bundleIdentifier(url), CodeSignature::read(url)};
    }

    bool addCode(const CodeRead& read) {
        // The identifier from the property list is kept even when the signature cannot be read;
        // the result speaks of the signature alone.
        if (read.bundleID) evidence.bundleIDs.insert(lowercased(*read.bundleID));
        if (!read.signature) return false;
        evidence.add(*read.signature);
        return true;
    }
};

}  // namespace

bool InstalledCodeEvidence::canJudgeAppGroups() const {
    // Needs one success and failures of at most a tenth of the total: 9 read and 1 failed pass (10
    // >= 10), 8 read and 1 failed do not (9 < 10). Without the first test, no apps at all would
    // pass as 0 >= 0.
    return userAppSignaturesRead >= 1 &&
           userAppSignaturesRead + userAppSignatureFailures >= 10 * userAppSignatureFailures;
}

// Folds case so that different spellings of one claim meet in the sets: identifiers and groups to
// lower case, team identifiers to upper. Lookups must fold the same way.
void InstalledCodeEvidence::add(const CodeSignature& signature) {
    if (signature.identifier && !signature.identifier->empty()) bundleIDs.insert(lowercased(*signature.identifier));
    if (signature.teamID && !signature.teamID->empty()) teamIDs.insert(uppercased(*signature.teamID));
    for (const auto& group : signature.appGroups)
        if (!group.empty()) appGroups.insert(lowercased(group));
}

std::vector<fs::path> InstalledCodeEvidence::systemAppRoots() {
    return {PlatformRoots::current().system / "Applications"};
}

std::vector<fs::path> InstalledCodeEvidence::launchdJobRoots(const fs::path& home) {
    const auto& library = PlatformRoots::current().library;
    return {home / "Library/LaunchAgents", library / "LaunchAgents", library / "LaunchDaemons"};
}

std::vector<InstalledCodeEvidence::LaunchdJob> InstalledCodeEvidence::launchdJobs(const std::vector<fs::path>& roots) {
    std::vector<LaunchdJob> jobs;
    for (const auto& root : roots) {
        DIR* dir = ::opendir(root.c_str());
        // A folder that is absent or unreadable contributes no jobs, and the other roots are still
        // read.
        if (!dir) continue;
        std::vector<std::string> names;
        while (const dirent* item = ::readdir(dir))
            if (item->d_name[0] != '.') names.emplace_back(item->d_name);
        ::closedir(dir);
        for (const auto& name : names) {
            if (fs::path(name).extension() != ".plist") continue;
            const auto plist = AppBundles::readPropertyList(root / name);
            if (!plist || !plist->is_object()) continue;
            jobs.push_back(launchdJob(*plist));
        }
    }
    return jobs;
}

InstalledCodeEvidence::LaunchdJob InstalledCodeEvidence::launchdJob(const nlohmann::json& plist) {
    LaunchdJob job;
    if (!plist.is_object()) return job;
    if (const auto label = plist.find("Label"); label != plist.end() && label->is_string())
        job.bundleIDs.push_back(label->get<std::string>());
    // The key may hold one string or an array of strings; an array with any other value in it is
    // ignored as a whole.
    if (const auto associated = plist.find("AssociatedBundleIdentifiers"); associated != plist.end()) {
        if (associated->is_string()) {
            job.bundleIDs.push_back(associated->get<std::string>());
        } else if (associated->is_array() &&
                   std::all_of(associated->begin(), associated->end(), [](const auto& v) { return v.is_string(); })) {
            for (const auto& identifier : *associated) job.bundleIDs.push_back(identifier.get<std::string>());
        }
    }
    std::optional<std::string> program;
    // Program takes precedence; without a string there, the first of the ProgramArguments names
    // the executable.
    if (const auto value = plist.find("Program"); value != plist.end() && value->is_string()) {
        program = value->get<std::string>();
    } else if (const auto arguments = plist.find("ProgramArguments");
               arguments != plist.end() && arguments->is_array() && !arguments->empty() &&
               std::all_of(arguments->begin(), arguments->end(), [](const auto& v) { return v.is_string(); })) {
        program = (*arguments)[0].get<std::string>();
    }
    struct stat status {};
    // Only an absolute path to something that exists is kept. A bare name such as "sh" gives no
    // program, though the job's identifiers still count.
    if (program && program->starts_with('/') && ::stat(program->c_str(), &status) == 0) job.program = *program;
    return job;
}

// Builds the path up from the root and stops at the first code bundle, so
// "/Applications/A.app/Contents/XPCServices/B.xpc/Contents/MacOS/B" gives "/Applications/A.app". A
// path inside no such bundle gives none.
std::optional<fs::path> InstalledCodeEvidence::outermostCodeBundle(const fs::path& url) {
    fs::path prefix("/");
    for (const auto& component : fs::path(standardizedPath(url)).relative_path()) {
        prefix /= component;
        if (ownerCodeExtensions.contains(lowercasedExtension(component.string()))) return prefix;
    }
    return std::nullopt;
}

// Walks the roots side by side in passes, so that one parallel step lists folders from many
// bundles at once. Each root has its own budget, and the results are in the order of the roots; a
// root is not part of its own result.
std::vector<std::vector<fs::path>> InstalledCodeEvidence::nestedCodeBundleURLs(const std::vector<fs::path>& roots,
                                                                               int budget) {
    constexpr std::size_t passWidth = 128;
    std::vector<NestedWalk> walks;
    for (const auto& root : roots) walks.push_back({{root}, budget, 0, {}});
    struct Work {
        std::size_t walk;
        fs::path folder;
        int budget;
    };
    while (true) {
        std::vector<Work> work;
        for (std::size_t w = 0; w < walks.size(); ++w) {
            auto& walk = walks[w];
            if (walk.budget <= 0) continue;
            const auto end = std::min(walk.queue.size(), walk.index + passWidth);
            // Folders of one pass share the budget from its start, so their listings together may
            // exceed it; take cuts them off where a folder-by-folder walk would have stopped. The
            // folder is copied, as take may reallocate the queue.
            for (auto i = walk.index; i < end; ++i) work.push_back({w, walk.queue[i], walk.budget});
        }
        // Walks that have emptied their queue or spent their budget add no work, so this ends the
        // loop once that holds for all of them.
        if (work.empty()) break;
        const auto listings = ConcurrentMap::values(
            work, width(), [](const Work& item) { return listForWalk(item.folder, item.budget); });
        for (std::size_t i = 0; i < work.size(); ++i) walks[work[i].walk].take(listings[i]);
    }
    std::vector<std::vector<fs::path>> results;
    for (auto& walk : walks) results.push_back(std::move(walk.result));
    return results;
}

std::vector<fs::path> InstalledCodeEvidence::nestedCodeBundleURLs(const fs::path& root) {
    return nestedCodeBundleURLs(std::vector<fs::path>{root}).front();
}

std::optional<std::string> InstalledCodeEvidence::bundleIdentifier(const fs::path& bundle) {
    // Tries the macOS layout first, then the flat one with the property list at the top. A missing
    // or empty identifier in the first leads on to the second.
    for (const char* place : {"Contents/Info.plist", "Info.plist"}) {
        const auto plist = AppBundles::readPropertyList(bundle / place);
        if (!plist || !plist->is_object()) continue;
        const auto identifier = plist->find("CFBundleIdentifier");
        if (identifier != plist->end() && identifier->is_string() && !identifier->get<std::string>().empty())
            return identifier->get<std::string>();
    }
    return std::nullopt;
}

std::vector<InstalledCodeEvidence::RunningApp> InstalledCodeEvidence::currentRunningApps() {
    std::vector<RunningApp> apps;
    std::set<std::string> seen;
    for (const auto& process : RunningApps::shared()->processes()) {
        // Several processes can run from one bundle; the first one met supplies its identifier.
        // Processes without a bundle are left out.
        if (!process.bundlePath || !seen.insert(*process.bundlePath).second) continue;
        apps.push_back({process.bundleIdentifier, fs::path(*process.bundlePath)});
    }
    return apps;
}

InstalledCodeEvidence InstalledCodeEvidence::gather(const std::vector<fs::path>& userAppBundles,
                                                    const std::vector<fs::path>& systemRoots,
                                                    const std::optional<std::vector<RunningApp>>& runningApps,
                                                    const std::optional<std::vector<fs::path>>& jobRoots) {
    std::vector<fs::path> systemBundles;
    for (const auto& root : systemRoots)
        if (auto found = AppBundleReach::appBundleURLs(root))
            systemBundles.insert(systemBundles.end(), found->begin(), found->end());
    // Absent running apps or job roots mean the machine's own, while an empty list given by the
    // caller means there are none.
    const auto running = runningApps ? *runningApps : currentRunningApps();
    const auto jobs = launchdJobs(jobRoots ? *jobRoots : launchdJobRoots(PlatformRoots::current().home));

    std::vector<fs::path> reads = userAppBundles;
    std::vector<fs::path> programs;
    // Running apps under "/System/" are not read here; the merge below still takes their
    // identifiers.
    for (const auto& app : running)
        if (app.bundleURL && !app.bundleURL->string().starts_with("/System/")) reads.push_back(*app.bundleURL);
    for (const auto& job : jobs) {
        if (!job.program) continue;
        // A program inside a bundle stands for the whole outermost bundle, nested code included; a
        // loose program is read by itself.
        if (auto bundle = outermostCodeBundle(*job.program))
            reads.push_back(*bundle);
        else
            programs.push_back(*job.program);
    }
    const auto users = uniqued(reads);
    std::set<std::string> userKeys;
    for (const auto& url : users) userKeys.insert(standardizedPath(url));
    // System bundles that are also user, running or job bundles are left out. They are merged
    // without nested code and before the running apps, so a shared path would be marked visited
    // and its nested code never added.
    std::vector<fs::path> system;
    for (const auto& url : uniqued(systemBundles))
        if (!userKeys.contains(standardizedPath(url))) system.push_back(url);
    programs = uniqued(programs);

    Assembly assembly;
    const auto nested = nestedCodeBundleURLs(users);
    std::vector<fs::path> everything = users;
    for (std::size_t i = 0; i < users.size(); ++i) {
        assembly.nestedByPath.emplace(standardizedPath(users[i]), nested[i]);
        everything.insert(everything.end(), nested[i].begin(), nested[i].end());
    }
    everything.insert(everything.end(), system.begin(), system.end());
    // A bundle can be listed by itself and again as nested code of another; this keeps it from
    // being read twice.
    everything = uniqued(everything);
    // Property lists and signatures are read in parallel here, ahead of the merge; codes[i]
    // belongs to everything[i].
    const auto codes = ConcurrentMap::values(everything, width(), [](const fs::path& url) {
        return CodeRead{bundleIdentifier(url), CodeSignature::read(url)};
    });
    for (std::size_t i = 0; i < everything.size(); ++i)
        assembly.codeByPath.emplace(standardizedPath(everything[i]), codes[i]);
    const auto programSignatures =
        ConcurrentMap::values(programs, width(), [](const fs::path& url) { return CodeSignature::read(url); });
    for (std::size_t i = 0; i < programs.size(); ++i)
        assembly.programByPath.emplace(standardizedPath(programs[i]), programSignatures[i]);

    // Must come before the other merges: a bundle already visited gives true, so an unreadable app
    // merged earlier as a running one would be counted as read.
    for (const auto& bundle : userAppBundles) {
        if (assembly.addBundle(bundle, true))
            ++assembly.evidence.userAppSignaturesRead;
        else
            ++assembly.evidence.userAppSignatureFailures;
    }
    for (const auto& bundle : system) assembly.addBundle(bundle, false);
    for (const auto& app : running) {
        if (app.bundleID && !app.bundleID->empty()) assembly.evidence.bundleIDs.insert(lowercased(*app.bundleID));
        if (app.bundleURL && !app.bundleURL->string().starts_with("/System/")) assembly.addBundle(*app.bundleURL, true);
    }
    for (const auto& job : jobs) {
        for (const auto& identifier : job.bundleIDs)
            if (!identifier.empty()) assembly.evidence.bundleIDs.insert(lowercased(identifier));
        if (!job.program) continue;
        // Makes the same choice between bundle and program as the reading above, so the lookup
        // finds what was read instead of reading again.
        if (auto bundle = outermostCodeBundle(*job.program))
            assembly.addBundle(*bundle, true);
        else
            assembly.addProgram(*job.program);
    }
    // The evidence is a member of a local object, which a plain return would copy; the explicit
    // move avoids that.
    return std::move(assembly.evidence);
}

}  // namespace vantorel
