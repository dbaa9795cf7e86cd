/*
 * Remembers which home folders an app was seen using, in a JSON file that outlives the app. The
 * store's current and record take the lock, read and decode the whole file, change the ledger in
 * memory and write it back when needed. The private read and write take no lock themselves, so
 * whoever calls them must hold it. The ledger is a plain value without locking, and its texts turn
 * back into paths through url with the home passed in.
 */
#include "Services/Apps/LeftoverOwnerLedger.h"

#include <sys/stat.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "Platform/AtomicFile.h"
#include "Platform/IsoDate.h"
#include "Utilities/AppSupportFolder.h"
#include "Platform/AsciiCase.h"
#include "Utilities/PathContainment.h"
#include "Utilities/StandardizedPath.h"

namespace vantorel {

namespace fs = std::filesystem;

std::optional<std::string> LeftoverOwnerLedger::relativePath(const fs::path& url, const fs::path& home) {
    const auto path = standardizedPath(url);
    const auto homePath = standardizedPath(home);
    if (!PathContainment::isInside(path, homePath)) return std::nullopt;
    // With the home "/home/ana", "/home/ana/.config/tool" becomes "~/.config/tool". For a home of
    // "/" nothing is cut, because that slash is the one needed after the tilde.
    return "~" + path.substr(homePath == "/" ? 0 : homePath.size());
}

std::optional<fs::path> LeftoverOwnerLedger::url(const std::string& relative, const fs::path& home) {
    // A bare "~/" is refused too, as it would stand for the home folder itself.
    if (!relative.starts_with("~/") || relative.size() <= 2) return std::nullopt;
    return home / relative.substr(2);
}

void LeftoverOwnerLedger::record(const std::string& bundleID, const std::string& displayName,
                                 std::vector<std::string> folders, Date seenAt) {
    // Empty texts go before the test below, so a list holding nothing else adds no entry.
    std::erase_if(folders, [](const std::string& folder) { return folder.empty(); });
    if (bundleID.empty() || folders.empty()) return;
    const auto entry = std::find_if(entries.begin(), entries.end(), [&](const Entry& candidate) {
        return lowercased(candidate.bundleID) == lowercased(bundleID);
    });
    if (entry == entries.end()) {
        entries.push_back({bundleID, displayName, std::move(folders), seenAt});
        return;
    }
    // A repeated sighting replaces the name and date, while the identifier keeps its first
    // spelling.
    entry->displayName = displayName;
    entry->lastSeen = seenAt;
    for (auto& folder : folders)
        if (std::find(entry->folders.begin(), entry->folders.end(), folder) == entry->folders.end())
            entry->folders.push_back(std::move(folder));
}

std::vector<LeftoverOwnerLedger::Entry> LeftoverOwnerLedger::owners(const std::string& folder) const {
    std::vector<Entry> found;
    for (const auto& entry : entries)
        if (std::find(entry.folders.begin(), entry.folders.end(), folder) != entry.folders.end())
            found.push_back(entry);
    // The sort is stable, so entries with equal dates keep their ledger order.
    std::stable_sort(found.begin(), found.end(),
                     [](const Entry& a, const Entry& b) { return a.lastSeen > b.lastSeen; });
    return found;
}

void LeftoverOwnerLedger::prune(const std::function<bool(const std::string&)>& folderExists) {
    // Folders are thinned out first; the second pass can then drop the entries this one emptied.
    for (auto& entry : entries) std::erase_if(entry.folders, [&](const std::string& f) { return !folderExists(f); });
    std::erase_if(entries, [](const Entry& entry) { return entry.folders.empty(); });
}

std::string LeftoverOwnerLedger::encoded() const {
    // nlohmann's objects keep their keys sorted and never escape slashes.
    nlohmann::json list = nlohmann::json::array();
    for (const auto& entry : entries)
        list.push_back({{"bundleID", entry.bundleID},
                        {"displayName", entry.displayName},
                        {"folders", entry.folders},
                        {"lastSeen", isoDateString(entry.lastSeen)}});
    return nlohmann::json{{"version", version}, {"entries", list}}.dump(2);
}

LeftoverOwnerLedger LeftoverOwnerLedger::decoded(const std::string& bytes) {
    // With exceptions turned off, broken JSON yields a discarded value, which is no object and so
    // ends in the empty ledger below.
    const auto json = nlohmann::json::parse(bytes, nullptr, false);
    const auto empty = LeftoverOwnerLedger{};
    if (!json.is_object()) return empty;
    const auto version = json.find("version");
    const auto list = json.find("entries");
    if (version == json.end() || !version->is_number_integer() || version->get<long long>() != 1) return empty;
    if (list == json.end() || !list->is_array()) return empty;
    LeftoverOwnerLedger ledger;
    for (const auto& item : *list) {
        // One malformed item discards the whole ledger instead of being skipped, so a caller gets
        // a complete list or an empty one.
        if (!item.is_object()) return empty;
        const auto id = item.find("bundleID");
        const auto name = item.find("displayName");
        const auto folders = item.find("folders");
        const auto seen = item.find("lastSeen");
        if (id == item.end() || !id->is_string() || name == item.end() || !name->is_string() || folders == item.end() ||
            !folders->is_array() || seen == item.end() || !seen->is_string())
            return empty;
        Entry entry{id->get<std::string>(), name->get<std::string>(), {}, {}};
        for (const auto& folder : *folders) {
            if (!folder.is_string()) return empty;
            entry.folders.push_back(folder.get<std::string>());
        }
        const auto date = parseIsoDate(seen->get<std::string>());
        if (!date) return empty;
        entry.lastSeen = *date;
        ledger.entries.push_back(std::move(entry));
    }
    return ledger;
}

LeftoverOwnerLedgerStore& LeftoverOwnerLedgerStore::shared() {
    // The store is allocated once and not destroyed, so threads still running while the process
    // exits can use it.
    static LeftoverOwnerLedgerStore* const store = new LeftoverOwnerLedgerStore(defaultFileURL());
    return *store;
}

fs::path LeftoverOwnerLedgerStore::defaultFileURL() {
    return AppSupportFolder::url() / "leftover-owners.json";
}

LeftoverOwnerLedger LeftoverOwnerLedgerStore::read() const {
    const auto bytes = AtomicFile::read(fileURL_);
    return bytes ? LeftoverOwnerLedger::decoded(*bytes) : LeftoverOwnerLedger{};
}

void LeftoverOwnerLedgerStore::write(const LeftoverOwnerLedger& ledger) const {
    AtomicFile::write(fileURL_, ledger.encoded());
}

bool LeftoverOwnerLedgerStore::folderExists(const std::string& folder, const fs::path& home) {
    // A text that names no path counts as gone and is pruned. lstat looks at the item itself, so a
    // link whose target is missing still exists here.
    const auto url = LeftoverOwnerLedger::url(folder, home);
    struct stat status {};
    return url && ::lstat(url->c_str(), &status) == 0;
}

LeftoverOwnerLedger LeftoverOwnerLedgerStore::current(const fs::path& home) {
    std::lock_guard guard(lock_);
    auto ledger = read();
    // The copy shows whether pruning changed anything; an unchanged ledger is not written again.
    const auto before = ledger.entries;
    ledger.prune([&](const std::string& folder) { return folderExists(folder, home); });
    if (ledger.entries != before) write(ledger);
    ledger.version = 1;
    return ledger;
}

void LeftoverOwnerLedgerStore::record(const std::string& bundleID, const std::string& displayName,
                                      const std::vector<fs::path>& folders, const fs::path& home, Date seenAt) {
    std::vector<std::string> texts;
    for (const auto& folder : folders)
        if (auto text = LeftoverOwnerLedger::relativePath(folder, home)) texts.push_back(std::move(*text));
    if (texts.empty()) return;
    std::lock_guard guard(lock_);
    auto ledger = read();
    ledger.record(bundleID, displayName, std::move(texts), seenAt);
    // Pruning comes after the recording, so a folder just recorded that does not exist is not kept
    // either.
    ledger.prune([&](const std::string& folder) { return folderExists(folder, home); });
    write(ledger);
}

}  // namespace vantorel
