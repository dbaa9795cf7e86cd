/*
 * Turns finished cleanups into history entries and converts the history to and from JSON. Three
 * builders fill an entry from a deletion report, a model removal or an iCloud removal; append then
 * puts it at the front and cuts the list to a limit. encode and decode mirror each other, so a
 * member changed in one needs the same change in the other. load decodes a file, encodes the
 * result again and compares the two, and so learns whether saving would lose something. A caller
 * has to look at that flag before it replaces the file.
 */
#include "Services/History/CleanupHistory.h"

#include <cerrno>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "Platform/AtomicFile.h"
#include "Platform/IsoDate.h"
#include "Services/History/RecordFields.h"
#include "Utilities/AppSupportFolder.h"

namespace vantorel {

using nlohmann::json;

// This text is stored in the file, so a changed spelling makes saved entries lose their kind.
// Anything but the first kind gets the second text, so a third kind needs a branch here and a
// place in the loop below.
std::string_view rawValue(CleanupHistoryKind kind) {
    return kind == CleanupHistoryKind::appleIntelligenceModels ? "appleIntelligenceModels" : "iCloudDownloadsRemoved";
}

std::optional<CleanupHistoryKind> cleanupHistoryKindFromRawValue(std::string_view raw) {
    for (auto kind : {CleanupHistoryKind::appleIntelligenceModels, CleanupHistoryKind::iCloudDownloadsRemoved}) {
        if (rawValue(kind) == raw) return kind;
    }
    return std::nullopt;
}

CleanupHistoryFailedItem CleanupHistoryFailedItem::make(std::string path, std::int64_t sizeBytes,
                                                        CleanFailureReason reason) {
    return {std::move(path), sizeBytes, std::string(rawValue(reason))};
}

void CleanupHistoryFile::append(CleanupHistoryEntry entry, std::size_t maxEntries) {
    // Inserting before trimming makes the oldest entry go: with 100 entries and a limit of 100 the
    // list grows to 101 and resize drops the last. A limit of 0 leaves it empty, the new entry
    // included.
    entries.insert(entries.begin(), std::move(entry));
    if (entries.size() > maxEntries) entries.resize(maxEntries);
}

namespace CleanupHistory {
namespace {

// An optional value that is not set is left out instead of written as null. For movedToTrash this
// keeps "not recorded" apart from false.
json encodeEntry(const CleanupHistoryEntry& entry) {
    json deleted = json::array();
    for (const auto& item : entry.deletedItems) {
        json object{{"path", item.path}, {"sizeBytes", item.sizeBytes}};
        if (item.movedToTrash) object["movedToTrash"] = *item.movedToTrash;
        deleted.push_back(std::move(object));
    }
    json skipped = json::array();
    for (const auto& item : entry.skippedItems)
        skipped.push_back({{"path", item.path}, {"reason", item.reason}, {"isUserVisible", item.isUserVisible}});
    json failed = json::array();
    for (const auto& item : entry.failedItems)
        failed.push_back({{"path", item.path}, {"sizeBytes", item.sizeBytes}, {"reason", item.reason}});

    json object{
        {"id", entry.id},
        {"date", isoDateString(entry.date)},
        {"trigger", rawValue(entry.trigger)},
        {"bytesMovedToTrash", entry.bytesMovedToTrash},
        {"deletedItems", std::move(deleted)},
        {"skippedItems", std::move(skipped)},
        {"failedItems", std::move(failed)},
    };
    if (entry.kind) object["kind"] = rawValue(*entry.kind);
    if (entry.bytesReclaimedOnVolume) object["bytesReclaimedOnVolume"] = *entry.bytesReclaimedOnVolume;
    return object;
}

// Reads an optional array member item by item; none when the member has the
// wrong type or one of its items cannot be read.
template <typename Item, typename Read>
std::optional<std::vector<Item>> itemsOf(const json& object, const char* key, bool required, Read read) {
    // A missing member and a null are treated alike: a failure for a required list, an empty list
    // otherwise. A required list may still be an empty array.
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) {
        if (required) return std::nullopt;
        return std::vector<Item>{};
    }
    if (!found->is_array()) return std::nullopt;
    std::vector<Item> items;
    for (const auto& element : *found) {
        auto item = read(element);
        // One bad item gives up the whole list, and decodeEntry then drops the entry, so no entry
        // is kept with part of its items.
        if (!item) return std::nullopt;
        items.push_back(std::move(*item));
    }
    return items;
}

std::optional<CleanupHistoryDeletedItem> decodeDeleted(const json& object) {
    const auto path = RecordFields::string(object, "path");
    const auto size = RecordFields::integer(object, "sizeBytes");
    const auto moved = RecordFields::optionalBoolean(object, "movedToTrash");
    if (!path || !size || !moved.valid()) return std::nullopt;
    return CleanupHistoryDeletedItem{*path, *size, moved.value};
}

std::optional<CleanupHistorySkippedItem> decodeSkipped(const json& object) {
    const auto path = RecordFields::string(object, "path");
    const auto reason = RecordFields::string(object, "reason");
    const auto visible = RecordFields::boolean(object, "isUserVisible");
    if (!path || !reason || !visible) return std::nullopt;
    return CleanupHistorySkippedItem{*path, *reason, *visible};
}

std::optional<CleanupHistoryFailedItem> decodeFailed(const json& object) {
    const auto path = RecordFields::string(object, "path");
    const auto size = RecordFields::integer(object, "sizeBytes");
    const auto reason = RecordFields::string(object, "reason");
    if (!path || !size || !reason) return std::nullopt;
    return CleanupHistoryFailedItem{*path, *size, *reason};
}

std::optional<CleanupHistoryEntry> decodeEntry(const json& object) {
    if (!object.is_object()) return std::nullopt;
    const auto id = RecordFields::uuid(object, "id");
    const auto date = RecordFields::date(object, "date");
    const auto triggerText = RecordFields::string(object, "trigger");
    const auto trigger = triggerText ? cleanupTriggerFromRawValue(*triggerText) : std::nullopt;
    if (!id || !date || !trigger) return std::nullopt;

    // Files of earlier versions call the moved bytes "totalFreedBytes".
    auto moved = RecordFields::optionalInteger(object, "bytesMovedToTrash");
    // The older name is a fallback for an absent member. An entry read this way is written back
    // under the new name, which load sees as a difference and flags.
    if (moved.presence == RecordFields::Presence::absent)
        moved = RecordFields::optionalInteger(object, "totalFreedBytes");
    const auto reclaimed = RecordFields::optionalInteger(object, "bytesReclaimedOnVolume");
    if (!moved.value || !reclaimed.valid()) return std::nullopt;

    auto deleted = itemsOf<CleanupHistoryDeletedItem>(object, "deletedItems", true, decodeDeleted);
    auto skipped = itemsOf<CleanupHistorySkippedItem>(object, "skippedItems", false, decodeSkipped);
    auto failed = itemsOf<CleanupHistoryFailedItem>(object, "failedItems", false, decodeFailed);
    if (!deleted || !skipped || !failed) return std::nullopt;

    CleanupHistoryEntry entry;
    entry.id = *id;
    entry.date = *date;
    entry.trigger = *trigger;
    // An unknown kind is an ordinary cleanup, not a reason to drop the entry.
    if (const auto kind = RecordFields::string(object, "kind")) entry.kind = cleanupHistoryKindFromRawValue(*kind);
    entry.bytesMovedToTrash = *moved.value;
    entry.bytesReclaimedOnVolume = reclaimed.value;
    entry.deletedItems = std::move(*deleted);
    entry.skippedItems = std::move(*skipped);
    entry.failedItems = std::move(*failed);
    return entry;
}

}  // namespace

// The kind stays unset, which marks an ordinary cleanup and makes a ledger snapshot of this entry
// belong in the ledger. The id comes from the caller, so the ledger line can carry the same one
// and sessionsMissing can match the two.
CleanupHistoryEntry entry(std::string id, CleanupTrigger trigger, const DeletionReport& report) {
    CleanupHistoryEntry entry;
    entry.id = std::move(id);
    entry.date = report.timestamp;
    entry.trigger = trigger;
    entry.bytesMovedToTrash = report.bytesMovedToTrash;
    entry.bytesReclaimedOnVolume = report.reportableBytesReclaimedOnVolume();
    for (const auto& item : report.deletedItems)
        entry.deletedItems.push_back({item.path, item.sizeBytes, item.movedToTrash});
    for (const auto& item : report.skippedItems)
        entry.skippedItems.push_back({item.path, item.reason, item.isUserVisible});
    for (const auto& item : report.failedItems)
        entry.failedItems.push_back(CleanupHistoryFailedItem::make(item.path, item.sizeBytes, item.reason));
    return entry;
}

// The trigger and the moved bytes keep their defaults, manual and 0. Whether an item went to the
// Trash is left unset.
CleanupHistoryEntry modelRemovalEntry(std::string id, Date date, const std::vector<AppleIntelligenceModelSet>& sets,
                                      const AppleIntelligenceReading& bytesBefore,
                                      std::optional<std::int64_t> freedShownBytes) {
    CleanupHistoryEntry entry;
    entry.id = std::move(id);
    entry.date = date;
    entry.kind = CleanupHistoryKind::appleIntelligenceModels;
    entry.bytesReclaimedOnVolume = freedShownBytes;
    for (const auto& set : sets) {
        std::int64_t bytes = 0;
        for (const auto& reading : bytesBefore.sets) {
            if (reading.set.name != set.name) continue;
            // The first reading with this name decides, even without a size: if it has none and a
            // second one says 500, the result is 0.
            bytes = reading.latestBytes.value_or(0);
            break;
        }
        entry.deletedItems.push_back({set.title, bytes, std::nullopt});
    }
    return entry;
}

CleanupHistoryEntry iCloudRemovalEntry(std::string id, Date date, const std::vector<CloudRemovedFile>& removed,
                                       const std::vector<CloudSkippedFile>& skipped) {
    CleanupHistoryEntry entry;
    entry.id = std::move(id);
    entry.date = date;
    entry.kind = CleanupHistoryKind::iCloudDownloadsRemoved;
    // Stored as false, not left unset, and bytesMovedToTrash stays 0: the freed bytes stand in the
    // items alone.
    for (const auto& file : removed) entry.deletedItems.push_back({file.path, file.bytesFreed, false});
    for (const auto& file : skipped) entry.skippedItems.push_back({file.path, file.reasonKey, true});
    return entry;
}

std::filesystem::path fileURL() {
    const auto folder = AppSupportFolder::url();
    // symlink_status does not follow links, so a link in the folder's place counts as existing
    // even when its target is gone, and no folder is created. Errors are dropped and the path is
    // returned in any case.
    std::error_code ignored;
    if (!std::filesystem::exists(std::filesystem::symlink_status(folder, ignored)))
        std::filesystem::create_directories(folder, ignored);
    return folder / "cleanup_history.json";
}

std::string encode(const CleanupHistoryFile& file) {
    json entries = json::array();
    for (const auto& entry : file.entries) entries.push_back(encodeEntry(entry));
    // A path may hold invalid UTF-8, which would make dump throw; the replace handler writes a
    // replacement character instead.
    return json{{"entries", std::move(entries)}}.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

std::optional<CleanupHistoryFile> decode(std::string_view text) {
    const auto root = json::parse(text, nullptr, false);
    if (root.is_discarded() || !root.is_object()) return std::nullopt;
    const auto entries = root.find("entries");
    if (entries == root.end() || !entries->is_array()) return std::nullopt;
    CleanupHistoryFile file;
    for (const auto& element : *entries) {
        // A rejected element leaves no trace in the result; load notices it by comparing.
        if (auto entry = decodeEntry(element)) file.entries.push_back(std::move(*entry));
    }
    return file;
}

Loaded load(const std::filesystem::path& file) {
    struct stat info {};
    // Nothing at this path means an empty history without the flag. Other errors go on to the
    // read, so that a file that may exist is not taken for a missing one.
    if (::lstat(file.c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR)) return {};
    const auto text = AtomicFile::read(file);
    auto decoded = text ? decode(*text) : std::nullopt;
    if (!decoded) return {CleanupHistoryFile{}, true};
    // Whatever the rewrite would not give back (an entry skipped for a value
    // of a newer version, a field this version does not know) is reason to
    // keep the file aside first: a rewrite must not lose the user's records.
    const bool lossless = json::parse(*text, nullptr, false) == json::parse(encode(*decoded), nullptr, false);
    // Parsed values were compared, so spacing and key order do not count. Readable entries are
    // returned even with the flag set: if one of three is rejected, the caller gets two entries
    // and true.
    return {std::move(*decoded), !lossless};
}

}  // namespace CleanupHistory
}  // namespace vantorel
