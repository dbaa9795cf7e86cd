/*
 * Measures catalog model sets from what lies below an asset root and returns the result as plain
 * values. The listing is read once: a descriptor's file name gives type, specifier and version,
 * and the archive nested in its contents gives size, asset ID and flags. Each catalog set then
 * gets the records of its type, which are checked against the asset files through a FileProbe,
 * merged by asset ID and reduced to the newest per specifier before the sizes are added. Missing
 * knowledge travels as an empty optional or as the unknown folder state, so a record of doubtful
 * size withholds the total instead of lowering it.
 */
#include "Services/SystemModels/AppleIntelligenceModelReader.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <dirent.h>
#include <map>
#include <sys/stat.h>

#include "Platform/PlatformRoots.h"
#include "Platform/PropertyList.h"
#include "Services/SystemModels/KeyedArchiveReader.h"
#include "Utilities/ByteCount.h"
#include "Utilities/TextFiles.h"

namespace vantorel::AppleIntelligenceModelReader {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view namePrefix = "AutoAssetDescriptors_Entry_";
constexpr std::string_view nameSuffix = ".state";
// Descriptors are a few kilobytes; a larger file is not one.
constexpr std::uintmax_t maximumDescriptorBytes = 4u * 1024u * 1024u;

// Lets readRecords drop descriptors of other asset types by name, before their contents are read
// and parsed.
bool isCatalogType(std::string_view type) {
    for (const auto& set : AppleIntelligenceCatalog::sets())
        if (set.assetType == type) return true;
    return false;
}

// Empty pieces are kept, so "a__b" gives "a", "" and "b" and identity can join a specifier back
// unchanged. The views point into the caller's text and must not outlive it.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (;;) {
        const auto end = text.find(separator, start);
        pieces.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return pieces;
        start = end + 1;
    }
}

std::optional<std::string> readSmallFile(const fs::path& file) {
    std::error_code error;
    // Follows a final link, so a link to a regular file passes; a folder or a pipe is never
    // opened.
    if (!fs::is_regular_file(file, error)) return std::nullopt;
    return readFileBytes(file.string(), maximumDescriptorBytes);
}

// The ID becomes part of a path in measure. Allowing only hexadecimal digits keeps separators and
// dots out of that path.
bool isAssetID(const std::string& text) {
    if (text.size() != 40) return false;
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
}

std::optional<std::int64_t> wholeNumber(const PlistValue& value) {
    if (const auto* number = value.integer()) return *number;
    if (const auto* real = value.real()) {
        // The limit lies just under the largest 64-bit integer, about 9.22e18; converting a real
        // outside the range would be undefined. Within it the fraction is cut off, so 12.9 becomes
        // 12.
        if (!std::isfinite(*real) || std::fabs(*real) >= 9.2e18) return std::nullopt;
        return static_cast<std::int64_t>(*real);
    }
    return std::nullopt;
}

std::int64_t versionPiece(std::string_view piece) {
    std::int64_t number = 0;
    const char* begin = piece.data();
    const char* end = piece.data() + piece.size();
    // std::from_chars takes a minus sign but no plus sign, so a leading plus is skipped by hand.
    if (begin != end && *begin == '+') ++begin;
    const auto [rest, error] = std::from_chars(begin, end, number);
    // A piece counts only when all of it is a number that fits. "12a", a lone "+" and an
    // overflowing piece become 0, so a version always stays comparable.
    if (error != std::errc() || rest != end || begin == end) return 0;
    return number;
}

// Empty pieces are skipped rather than counted as 0: "1..2" and "1,2" both give 1 and 2.
std::vector<std::int64_t> versionPieces(std::string_view version) {
    std::vector<std::int64_t> pieces;
    std::size_t start = 0;
    while (start <= version.size()) {
        const auto end = version.find_first_of(".,", start);
        const auto piece = version.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (!piece.empty()) pieces.push_back(versionPiece(piece));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return pieces;
}

}  // namespace

// lstat makes a dangling link count as existing. The qualified name in the second function is
// needed because the member entryCount would otherwise hide the free function.
FileProbe FileProbe::live() {
    return {[](const fs::path& path) {
                struct stat status {};
                return ::lstat(path.c_str(), &status) == 0 ? 0 : errno;
            },
            [](const fs::path& folder) { return AppleIntelligenceModelReader::entryCount(folder); }};
}

fs::path defaultAssetRoot() {
    return PlatformRoots::current().system / "Library/AssetsV2";
}

fs::path descriptorFolder(const fs::path& assetRoot) {
    return assetRoot / "persisted/AutoAssetDescriptors";
}

// The descriptors are listed once and shared by all sets. Their listing order is kept, because
// measure lets the first of equal versions win.
AppleIntelligenceReading read(const fs::path& assetRoot, Date now, const FileProbe& probe) {
    const auto records = readRecords(descriptorFolder(assetRoot));
    AppleIntelligenceReading reading;
    for (const auto& set : AppleIntelligenceCatalog::sets()) {
        std::vector<Record> own;
        for (const auto& record : records)
            if (record.assetType == set.assetType) own.push_back(record);
        reading.sets.push_back(measure(set, own, assetRoot, probe));
    }
    reading.readAt = now;
    return reading;
}

std::vector<Record> readRecords(const fs::path& folder) {
    std::vector<Record> records;
    std::error_code error;
    // Stepped with an error code: a listing that fails half-way keeps what
    // it read and never throws.
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        const auto name = entry->path().filename().string();
        const auto found = identity(name);
        if (!found || !isCatalogType(found->type)) continue;
        const auto contents = readSmallFile(entry->path());
        if (!contents) continue;
        records.push_back(record(*found, *contents));
    }
    return records;
}

// The type ends at the first underscore, while the specifier may contain more. The last two pieces
// are fixed, so everything before them is the specifier: after the prefix, "com.a.b_x_y_1.2_z"
// gives type "com.a.b", specifier "x_y" and version "1.2", and "z" is dropped.
std::optional<Identity> identity(std::string_view name) {
    if (!name.starts_with(namePrefix) || !name.ends_with(nameSuffix)) return std::nullopt;
    // The lengths are unsigned, so the subtraction below would wrap for a name shorter than both
    // parts together.
    if (name.size() < namePrefix.size() + nameSuffix.size()) return std::nullopt;
    const auto rest = name.substr(namePrefix.size(), name.size() - namePrefix.size() - nameSuffix.size());
    const auto separator = rest.find('_');
    if (separator == std::string_view::npos) return std::nullopt;
    const auto type = rest.substr(0, separator);
    const auto pieces = split(rest.substr(separator + 1), '_');
    if (!type.starts_with("com.") || pieces.size() < 3) return std::nullopt;
    std::string specifier;
    for (std::size_t i = 0; i + 2 < pieces.size(); ++i) {
        if (i > 0) specifier += '_';
        specifier += pieces[i];
    }
    return Identity{std::string(type), std::move(specifier), std::string(pieces[pieces.size() - 2])};
}

// Unwraps two property lists: the outer file holds a data field, whose bytes are themselves a
// keyed archive with the descriptor's fields. If any layer is missing or has the wrong type, the
// record keeps only what the file name gave.
Record record(const Identity& identity, std::string_view contents) {
    Record result{identity.type, identity.specifier, identity.version, std::nullopt, std::nullopt, false, false};
    const PlistValue::Dictionary* fields = nullptr;
    // Declared out here because fields points into it and is used after the parsing block ends.
    std::optional<PlistValue> decoded;
    if (const auto file = PropertyList::parse(contents)) {
        const auto* persisted = file->find("SUCorePersistedStatePolicySecureCodedObjectsFields");
        const auto* descriptor = persisted ? persisted->find("assetDescriptor") : nullptr;
        if (descriptor && descriptor->data()) {
            const auto& bytes = *descriptor->data();
            const auto archive =
                PropertyList::parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
            if (archive) decoded = KeyedArchiveReader::root(*archive);
            if (decoded) fields = decoded->dictionary();
        }
    }
    // The record still says false for isOnFilesystem here, which makes measure skip a descriptor
    // that could not be decoded.
    if (!fields) return result;

    auto field = [&](const char* key) -> const PlistValue* {
        const auto found = fields->find(key);
        return found == fields->end() ? nullptr : &found->second;
    };
    if (const auto* bytes = field("downloadedFilesystemBytes")) result.bytes = wholeNumber(*bytes);
    if (const auto* id = field("assetID"); id && id->string() && isAssetID(*id->string()))
        result.assetID = *id->string();
    // Once fields exist, a missing flag means unknown, not false, and measure goes on to look for
    // the asset itself. An empty dictionary counts as undecoded and returns to false.
    result.isOnFilesystem = std::nullopt;
    if (fields->empty()) result.isOnFilesystem = false;
    if (const auto* onDisk = field("isOnFilesystem"); onDisk && onDisk->boolean())
        result.isOnFilesystem = *onDisk->boolean();
    if (const auto* eliminating = field("secureOperationEliminating"); eliminating && eliminating->boolean())
        result.isEliminating = *eliminating->boolean();
    return result;
}

std::string folderName(std::string_view assetType) {
    std::string name(assetType);
    std::replace(name.begin(), name.end(), '.', '_');
    return name;
}

std::optional<std::int64_t> entryCount(const fs::path& folder) {
    // Counting the entries stands in for the directory's entry-count
    // attribute; only names are read, never their metadata.
    DIR* directory = ::opendir(folder.c_str());
    if (!directory) return std::nullopt;
    std::int64_t count = 0;
    // readdir returns null both at the end and on failure; only errno tells them apart, so it must
    // be zero beforehand.
    errno = 0;
    while (const dirent* entry = ::readdir(directory)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") ++count;
    }
    // Taken before closedir, which may change errno.
    const bool failed = errno != 0;
    ::closedir(directory);
    if (failed) return std::nullopt;
    return count;
}

// Empty means that nothing but catalog files is left. With "purpose_auto" as the only entry and
// one catalog file inside, the counts are 1 and 1, so the folder is empty; one more entry at
// either level makes it holdsFiles.
AppleIntelligenceFolderState folderState(std::string_view assetType, const fs::path& assetRoot,
                                         const FileProbe& probe) {
    using State = AppleIntelligenceFolderState;
    const auto name = folderName(assetType);
    const auto folder = assetRoot / name;
    // Only ENOENT proves absence. Any other error, such as a denied permission, leaves the state
    // unknown.
    if (const int failure = probe.examine(folder); failure != 0)
        return failure == ENOENT ? State::missing : State::unknown;
    const auto count = probe.entryCount(folder);
    if (!count) return State::unknown;
    const auto purposeAuto = folder / "purpose_auto";
    std::error_code error;
    if (!fs::exists(purposeAuto, error)) {
        if (error && error != std::errc::no_such_file_or_directory) return State::unknown;
        return *count == 0 ? State::empty : State::holdsFiles;
    }
    const auto inside = probe.entryCount(purposeAuto);
    if (!inside) return State::unknown;
    std::int64_t catalogFiles = 0;
    for (const auto& catalog : {name + ".xml", name + ".xml.purged"})
        if (fs::exists(purposeAuto / catalog, error)) ++catalogFiles;
    return *count <= 1 && *inside <= catalogFiles ? State::empty : State::holdsFiles;
}

// Pieces compare as numbers, so "1.9" comes before "1.10". Equal versions give false in both
// directions, which is how measure recognizes a tie.
bool versionIsOrdered(std::string_view a, std::string_view b) {
    const auto left = versionPieces(a);
    const auto right = versionPieces(b);
    const auto common = std::min(left.size(), right.size());
    for (std::size_t i = 0; i < common; ++i)
        if (left[i] != right[i]) return left[i] < right[i];
    return left.size() < right.size();
}

// The first pass drops records without files and merges those with the same asset ID; the second
// picks the newest per specifier. With three distinct assets on disk, "a" at version 1 with 10
// bytes, "a" at version 2 with 20 and "b" with 5, recordsOnDisk is 3 but latestBytes is 25.
AppleIntelligenceSetReading measure(const AppleIntelligenceModelSet& set, const std::vector<Record>& records,
                                    const fs::path& assetRoot, const FileProbe& probe) {
    const auto folder = folderState(set.assetType, assetRoot, probe);
    std::vector<Record> kept;
    std::map<std::string, std::size_t> positions;
    bool uncertain = false;
    std::int64_t eliminating = 0;

    for (const auto& record : records) {
        // Counted before any filter, so records skipped below are included.
        if (record.isEliminating) ++eliminating;
        // Only a definite false drops the record; an unknown flag does not equal false and passes
        // on.
        if (record.isOnFilesystem == false) continue;
        // Without an ID the asset can be neither looked up nor merged. The record is kept, but the
        // total is withheld.
        if (!record.assetID) {
            kept.push_back(record);
            uncertain = true;
            continue;
        }
        const auto asset = assetRoot / folderName(record.assetType) / "purpose_auto" / (*record.assetID + ".asset");
        if (const int failure = probe.examine(asset); failure != 0) {
            // A missing asset is gone for sure only when its folder could be
            // examined; otherwise the record may still stand for files.
            if (failure == ENOENT && folder != AppleIntelligenceFolderState::unknown) continue;
            uncertain = true;
        }
        const auto found = positions.find(*record.assetID);
        if (found == positions.end()) {
            // Stores an index, not a pointer, because kept may move its elements as it grows.
            positions.emplace(*record.assetID, kept.size());
            kept.push_back(record);
            continue;
        }
        auto& existing = kept[found->second];
        // A newer version takes over the slot of the older one, so the asset still counts once.
        if (versionIsOrdered(existing.version, record.version)) {
            existing = record;
        } else if (!versionIsOrdered(record.version, existing.version) && existing.bytes != record.bytes) {
            // The same asset at the same version with two sizes, say 100 and 120, leaves no way to
            // choose, so the size becomes unknown.
            existing.bytes = std::nullopt;
        }
    }

    // The newest record of each specifier; among equal versions the first.
    std::vector<const Record*> latest;
    // latest may hold pointers into kept because kept no longer changes from here on.
    std::map<std::string, std::size_t> latestOf;
    for (const auto& record : kept) {
        const auto found = latestOf.find(record.specifier);
        if (found == latestOf.end()) {
            latestOf.emplace(record.specifier, latest.size());
            latest.push_back(&record);
        } else if (versionIsOrdered(latest[found->second]->version, record.version)) {
            latest[found->second] = &record;
        }
    }
    bool complete = !uncertain;
    std::int64_t total = 0;
    for (const auto* record : latest) {
        if (!record->bytes) {
            // One unknown size among the newest records withholds the whole total; an unknown size
            // on an outdated record does no harm.
            complete = false;
            continue;
        }
        total = ByteCount::sum(total, *record->bytes);
    }

    AppleIntelligenceSetReading reading;
    reading.set = set;
    reading.recordsOnDisk = static_cast<std::int64_t>(kept.size());
    reading.eliminating = eliminating;
    reading.folder = folder;
    // Files without any usable record have an unknown size, so zero is not claimed for them.
    if (kept.empty())
        reading.latestBytes =
            folder == AppleIntelligenceFolderState::holdsFiles ? std::nullopt : std::optional<std::int64_t>(0);
    else if (complete)
        reading.latestBytes = total;
    return reading;
}

}  // namespace vantorel::AppleIntelligenceModelReader
