/*
 * Judges by modification dates whether an item has been untouched since a cutoff. contentAge dates
 * the item itself and, for a real folder, passes its resolved path to ContentWalk, which goes
 * through the subtree and stops at the first recent file or at anything it cannot read or date.
 * Such a gap gives an unknown age rather than an old one. dotFolderCandidates puts catalogued home
 * folders through the same check once their owner counts as orphaned, and keeps those found
 * untouched. staleCutoff turns a number of days, such as effectiveStaleDays returns, into the
 * cutoff.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>
#include <memory>

#include "Services/Apps/OrphanLeftoverScanPolicy.h"
#include "Services/Developer/DevToolsStaleness.h"

// How long a leftover has been left alone, the staleness period that makes
// it old enough to offer, and the hidden home folders of removed apps.
namespace vantorel::OrphanLeftoverScanPolicy {
namespace {

namespace fs = std::filesystem;

// A folder's own date moves when a file is written in it; a write this close
// to the folder's date explains it.
constexpr auto ignoredWriteSlack = std::chrono::seconds(2);

struct ItemFacts {
    bool isDirectory = false;
    bool isLink = false;
    std::optional<Date> modified;  // none: the system gave no modification date
};

// A relative name is looked up in the open folder, or in the working directory with AT_FDCWD; an
// absolute path ignores the descriptor. Links are not followed, so a link to a folder has isLink
// set and isDirectory clear.
std::optional<ItemFacts> readFacts(int folder, const char* name) {
    struct statx facts {};
    if (::statx(folder, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_TYPE | STATX_MTIME, &facts) != 0)
        return std::nullopt;
    ItemFacts item;
    item.isDirectory = S_ISDIR(facts.stx_mode);
    item.isLink = S_ISLNK(facts.stx_mode);
    // The call can succeed without supplying a date. Without this test the zeroed field would pass
    // for a real date in 1970.
    if (facts.stx_mask & STATX_MTIME) {
        const auto since =
            std::chrono::seconds(facts.stx_mtime.tv_sec) + std::chrono::nanoseconds(facts.stx_mtime.tv_nsec);
        item.modified = Date(std::chrono::duration_cast<Date::duration>(since));
    }
    return item;
}

bool isUsable(const std::optional<Date>& date) {
    return date && *date > distantPast();
}

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

// The subtree below one folder, each folder's entries read once.
class ContentWalk {
public:
    ContentWalk(Date cutoff, std::size_t limit, std::stop_token stop, const FolderListingProbe& mayList)
        : cutoff_(cutoff), limit_(limit), stop_(std::move(stop)), mayList_(mayList) {}

    // The root is dated here because list() dates only what it finds inside a folder. A recent
    // date waits in recentFolders_, since an ignored entry may still explain it.
    ContentAge run(const std::string& rootKey, Date rootDate) {
        if (rootDate >= cutoff_)
            recentFolders_[rootKey] = rootDate;
        else
            newest_ = rootDate;
        std::vector<std::string> pending{rootKey};
        while (!pending.empty()) {
            const auto folder = std::move(pending.back());
            pending.pop_back();
            if (const auto verdict = list(folder, pending)) return *verdict;
        }
        // Folders still held here have a recent date that no ignored entry explained. newest_
        // takes only dates before the cutoff, so a recent root holding nothing but an ignored file
        // that explains it ends as unknown, not untouched.
        if (!recentFolders_.empty()) return ContentAge::recentlyChanged();
        return newest_ > distantPast() ? ContentAge::untouched(newest_) : ContentAge::unknownAge();
    }

private:
    // A verdict when the walk ends early; none to go on.
    std::optional<ContentAge> list(const std::string& folder, std::vector<std::string>& pending) {
        if (mayList_ && !mayList_(folder)) return ContentAge::unknownAge();
        // O_NOFOLLOW makes the open fail if the folder has been replaced by a link since it was
        // queued.
        const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (descriptor < 0) return ContentAge::unknownAge();
        std::unique_ptr<DIR, DirCloser> dir(::fdopendir(descriptor));
        // A successful fdopendir takes over the descriptor and closedir releases it; only after a
        // failure must it be closed by hand.
        if (!dir) {
            ::close(descriptor);
            return ContentAge::unknownAge();
        }
        const int fd = ::dirfd(dir.get());
        while (true) {
            // readdir returns null both at the end and on an error, and only errno tells them
            // apart. A stale value would turn a normal end into an unknown age.
            errno = 0;
            const dirent* entry = ::readdir(dir.get());
            if (!entry) return errno != 0 ? std::optional(ContentAge::unknownAge()) : std::nullopt;
            const char* name = entry->d_name;
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
            // Links and ignored entries count towards the limit too. With a limit of 100, the
            // 101st entry ends the walk as unknown.
            if (++visited_ > limit_ || stop_.stop_requested()) return ContentAge::unknownAge();
            const auto facts = readFacts(fd, name);
            if (!facts) return ContentAge::unknownAge();
            if (facts->isLink) continue;
            if (!isUsable(facts->modified)) return ContentAge::unknownAge();
            const Date date = *facts->modified;
            // Tested before the folder check, so an ignored folder is neither entered nor dated.
            // With a slack of 2 seconds, an ignored file written at 10:00:00 explains a parent
            // dated 10:00:01, but not one dated 10:00:05.
            if (name[0] == '.' && contentAgeIgnoredNames().contains(name)) {
                const auto parent = recentFolders_.find(folder);
                if (parent != recentFolders_.end() && parent->second <= date + ignoredWriteSlack)
                    recentFolders_.erase(parent);
                continue;
            }
            if (!facts->isDirectory) {
                if (date >= cutoff_) return ContentAge::recentlyChanged();
                newest_ = std::max(newest_, date);
                continue;
            }
            // The same string is queued and used as the key in recentFolders_, so the lookup above
            // finds the folder when its own entries are read.
            auto child = folder == "/" ? "/" + std::string(name) : folder + "/" + name;
            if (date >= cutoff_)
                recentFolders_[child] = date;
            else
                newest_ = std::max(newest_, date);
            pending.push_back(std::move(child));
        }
    }

    Date cutoff_;
    std::size_t limit_;
    std::stop_token stop_;
    const FolderListingProbe& mayList_;
    std::size_t visited_ = 0;
    Date newest_ = distantPast();
    std::map<std::string, Date> recentFolders_;
};

}  // namespace

const std::set<std::string>& contentAgeIgnoredNames() {
    static const std::set<std::string> names{".DS_Store", ".com.apple.containermanagerd.metadata.plist"};
    return names;
}

ContentAge contentAge(const fs::path& url, Date cutoff, std::size_t entryLimit, std::stop_token stop,
                      const FolderListingProbe& mayList) {
    const auto facts = readFacts(AT_FDCWD, url.c_str());
    if (!facts || !isUsable(facts->modified)) return ContentAge::unknownAge();
    const Date date = *facts->modified;
    // A link is judged by its own date, never by that of its target.
    if (!facts->isDirectory || facts->isLink)
        return date >= cutoff ? ContentAge::recentlyChanged() : ContentAge::untouched(date);
    // Folders are known by their real path, so the walk below never passes
    // through a link on its way to them.
    char resolved[PATH_MAX];
    if (!::realpath(url.c_str(), resolved)) return ContentAge::unknownAge();
    return ContentWalk(cutoff, entryLimit, std::move(stop), mayList).run(resolved, date);
}

// The setting can lengthen the period but not shorten it: unset, 0 and 14 all give 30, while 90
// stays 90.
int effectiveStaleDays(const UserDefaults& defaults) {
    constexpr int shortest = 30;
    if (!defaults.object(DevToolsStalenessOption::key)) return shortest;
    const int days = DevToolsStalenessOption::currentThresholdDays(defaults);
    return days == 0 ? shortest : std::max(days, shortest);
}

Date staleCutoff(int staleDays, Date now) {
    // Widened before multiplying, because a 32-bit product would overflow from 24856 days on.
    return now - std::chrono::seconds(static_cast<int64_t>(staleDays) * 24 * 60 * 60);
}

// A stop request returns the candidates gathered so far, so a short list does not prove that the
// catalog was finished.
std::vector<DotFolderCandidate> dotFolderCandidates(const AppDotFolderCatalog& catalog, const fs::path& home,
                                                    const InstalledAppIndex& installed, Date cutoff,
                                                    std::stop_token stop) {
    std::vector<DotFolderCandidate> candidates;
    for (const auto& entry : catalog.entries()) {
        if (!isOrphan(LeftoverOwner::bundle(entry.bundleID), installed)) continue;
        for (const auto& folder : entry.folders) {
            if (stop.stop_requested()) return candidates;
            const auto url = AppDotFolderCatalog::url(folder, home);
            if (!url || !AppUninstallScanPolicy::staysInsideHomeWithoutLinks(*url, home)) continue;
            // A catalogued path counts only if a real folder is there now; a plain file or a link
            // of that name is passed over.
            const auto facts = readFacts(AT_FDCWD, url->c_str());
            if (!facts || !facts->isDirectory || facts->isLink) continue;
            const auto age = contentAge(*url, cutoff, contentAgeEntryLimit, stop);
            // Both recently changed and unknown ages drop the folder.
            if (age.kind == ContentAge::Kind::untouchedSince) candidates.push_back({*url, entry, age.date});
        }
    }
    return candidates;
}

}  // namespace vantorel::OrphanLeftoverScanPolicy
