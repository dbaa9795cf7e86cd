/*
 * Loads the bundled explanations once and finds the record for a folder name or definition key.
 * Index::build accepts two JSON shapes, an array of entries with keys and aliases or an object
 * from key to record, and derives lookup maps with lowercased names from either. The free
 * functions query one shared index, and safetyInfo turns a record into the verdict shown to the
 * user. Decoding is all or nothing: input that fits neither shape leaves the index empty, and
 * lookups then find nothing.
 */
#include "Services/Verdicts/ExplanationDatabase.h"

#include <nlohmann/json.hpp>

#include "Platform/Resources.h"
#include "Platform/AsciiCase.h"
#include "Utilities/Localization.h"

namespace vantorel {
namespace {

using nlohmann::json;

// Member readers that fail the whole decode on a wrong type, as a missing
// required member does.
std::string requiredString(const json& object, const char* name) {
    return object.at(name).get<std::string>();
}

// A member that is absent and one that is null both give none, while a value of the wrong type
// throws.
template <typename Value>
std::optional<Value> optionalMember(const json& object, const char* name) {
    const auto found = object.find(name);
    if (found == object.end() || found->is_null()) return std::nullopt;
    return found->get<Value>();
}

template <typename Value>
void putOptional(json& object, const char* name, const std::optional<Value>& value) {
    // An empty value leaves the member out instead of writing null.
    if (value) object[name] = *value;
}

}  // namespace

SafetyLevel BundledExplanationRecord::safetyLevel() const {
    // The tag is matched without regard to case, so "Safe" and "safe" agree. Any other text gives
    // unknown, so a misspelt tag never passes for safe.
    const auto lower = lowercased(tag);
    if (lower == "safe") return SafetyLevel::safe;
    if (lower == "medium") return SafetyLevel::medium;
    return SafetyLevel::unknown;
}

std::optional<CacheKind> BundledExplanationRecord::cacheKind() const {
    return kind ? cacheKindFromRawValue(*kind) : std::nullopt;
}

void to_json(json& object, const BundledExplanationRecord& record) {
    object = json{{"display_name", record.displayName}, {"tag", record.tag}, {"explanation", record.explanation}};
    putOptional(object, "bundle_ids", record.bundleIds);
    putOptional(object, "kind", record.kind);
    putOptional(object, "recovery_steps", record.recoverySteps);
    putOptional(object, "reinstall_command", record.reinstallCommand);
}

void from_json(const json& object, BundledExplanationRecord& record) {
    // Checked first so that a value of another type fails with this message, before any member is
    // read.
    if (!object.is_object()) throw json::type_error::create(302, "an explanation record must be an object", &object);
    record.displayName = requiredString(object, "display_name");
    record.tag = requiredString(object, "tag");
    record.explanation = requiredString(object, "explanation");
    record.bundleIds = optionalMember<std::vector<std::string>>(object, "bundle_ids");
    record.kind = optionalMember<std::string>(object, "kind");
    record.recoverySteps = optionalMember<std::string>(object, "recovery_steps");
    record.reinstallCommand = optionalMember<std::string>(object, "reinstall_command");
}

void to_json(json& object, const BundledArrayEntry& entry) {
    // Must come first: it assigns a whole new object and would wipe out a key or aliases written
    // earlier.
    to_json(object, entry.record);
    object["key"] = entry.key;
    putOptional(object, "aliases", entry.aliases);
}

void from_json(const json& object, BundledArrayEntry& entry) {
    from_json(object, entry.record);
    entry.key = requiredString(object, "key");
    entry.aliases = optionalMember<std::vector<std::string>>(object, "aliases");
}

namespace ExplanationDatabase {
namespace {

std::optional<std::vector<BundledArrayEntry>> decodeArray(const json& root) {
    // Also turns away the discarded value that a failed parse yields, since that is neither an
    // array nor an object.
    if (!root.is_array()) return std::nullopt;
    try {
        // One bad entry throws and gives up the whole array, so a half-read database is never
        // used.
        return root.get<std::vector<BundledArrayEntry>>();
    } catch (const json::exception&) {
        return std::nullopt;
    }
}

std::optional<std::unordered_map<std::string, BundledExplanationRecord>> decodeObject(const json& root) {
    if (!root.is_object()) return std::nullopt;
    try {
        std::unordered_map<std::string, BundledExplanationRecord> records;
        // Here the member name is the key, and the value is a plain record without aliases.
        for (const auto& [key, value] : root.items()) records[key] = value.get<BundledExplanationRecord>();
        return records;
    } catch (const json::exception&) {
        return std::nullopt;
    }
}

// The pointer refers into the map and holds only as long as the map lives and the element stays in
// it.
template <typename Map>
auto find(const Map& map, const std::string& key) -> const typename Map::mapped_type* {
    const auto found = map.find(key);
    return found == map.end() ? nullptr : &found->second;
}

}  // namespace

Index Index::build(std::string_view bytes) {
    Index index;
    // With exceptions off, malformed text gives a discarded value that both decoders refuse, and
    // the index stays empty.
    const auto root = json::parse(bytes, nullptr, /*allow_exceptions=*/false);
    if (auto entries = decodeArray(root)) {
        for (auto& entry : *entries) {
            // A key that appears twice keeps its last record.
            index.records.insert_or_assign(entry.key, entry.record);
            if (entry.record.bundleIds && !entry.record.bundleIds->empty())
                index.bundleIDsByKey.insert_or_assign(entry.key, *entry.record.bundleIds);
            for (const auto& alias : entry.aliases.value_or(std::vector<std::string>{})) {
                // Both alias maps are filled together, so that match and definitionKey lead to the
                // same entry for an alias.
                index.recordByAlias.insert_or_assign(lowercased(alias), entry.record);
                index.keyByAlias.insert_or_assign(lowercased(alias), entry.key);
            }
        }
    } else if (auto records = decodeObject(root)) {
        index.records = std::move(*records);
    }
    // Runs once the records are complete, so it serves both JSON shapes. The key "Foo.Bar" is
    // stored under "foo.bar" with its original spelling as the value, since records is searched by
    // exact spelling.
    for (const auto& [key, record] : index.records) {
        index.keyByLowercasedKey.insert_or_assign(lowercased(key), key);
        for (const auto& identifier : record.bundleIds.value_or(std::vector<std::string>{})) {
            index.recordByBundleID.insert_or_assign(lowercased(identifier), record);
            index.keyByBundleID.insert_or_assign(lowercased(identifier), key);
        }
    }
    return index;
}

// Case counts here, unlike in match: "foo.bar" does not find a record kept under "Foo.Bar".
const BundledExplanationRecord* Index::record(const std::string& key) const {
    return find(records, key);
}

std::optional<std::string> Index::definitionKey(std::string_view folderName) const {
    const auto name = lowercased(folderName);
    // The order sets the priority: a name that is an alias of one definition and a bundle ID of
    // another resolves to the first.
    for (const auto* map : {&keyByLowercasedKey, &keyByAlias, &keyByBundleID})
        if (const auto* key = find(*map, name)) return *key;
    return std::nullopt;
}

const BundledExplanationRecord* Index::match(std::string_view folderName) const {
    const auto name = lowercased(folderName);
    // The lowercased map gives the original spelling, which record needs. Keep the order of key,
    // alias and bundle ID as in definitionKey, or a folder could be grouped under one definition
    // and explained by another.
    if (const auto* key = find(keyByLowercasedKey, name))
        if (const auto* found = record(*key)) return found;
    if (const auto* found = find(recordByAlias, name)) return found;
    return find(recordByBundleID, name);
}

const Index& index() {
    // Built on the first call and constant afterwards, so the record pointers handed out stay
    // valid while the process runs. If the resource is not found, the index is empty and lookups
    // answer none.
    static const Index shared = [] {
        const auto bytes = Resources::find("explanations.json");
        return bytes ? Index::build(*bytes) : Index{};
    }();
    return shared;
}

const BundledExplanationRecord* record(const std::string& key) {
    return index().record(key);
}

std::optional<CacheKind> kind(const std::string& key) {
    const auto* found = record(key);
    // None can mean that the key is unknown or that its record has no kind; callers cannot tell
    // the two apart.
    return found ? found->cacheKind() : std::nullopt;
}

std::vector<std::string> allBundleIDs(const std::string& key) {
    const auto* found = find(index().bundleIDsByKey, key);
    return found ? *found : std::vector<std::string>{};
}

std::optional<std::string> definitionKey(std::string_view folderName) {
    return index().definitionKey(folderName);
}

const BundledExplanationRecord* matchBundledDatabase(std::string_view folderName) {
    return index().match(folderName);
}

// The reinstall command comes from the argument, not from the record's own member. A record
// without recovery steps gives an empty text.
SafetyInfo safetyInfo(const BundledExplanationRecord& record, std::optional<std::string> reinstallCommand,
                      const StringsTable& bundle) {
    return SafetyInfo{
        .level = record.safetyLevel(),
        .headline = bundle.text(record.displayName),
        .explanation = bundle.text(record.explanation),
        .recoverySteps = record.recoverySteps ? bundle.text(*record.recoverySteps) : std::string(),
        .reinstallCommand = std::move(reinstallCommand),
    };
}

// For a folder without a record: the caller's name serves as headline, and the level is unknown
// with no steps or command.
SafetyInfo safetyInfoForUnknownBundledLookup(std::string friendlyFallback) {
    return SafetyInfo{SafetyLevel::unknown, std::move(friendlyFallback), unsureExplanation(), {}, std::nullopt};
}

const std::string& unsureExplanation() {
    // Localized on the first call and then kept, so the wording stays the same for the rest of the
    // process.
    static const std::string text = localized("We are not sure what this is. We recommend leaving it alone.");
    return text;
}

}  // namespace ExplanationDatabase
}  // namespace vantorel
