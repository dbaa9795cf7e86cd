/*
 * Turns the stored size and age numbers of the large-file scan into menu choices, and those
 * choices into bytes and localised text. A raw number first passes a lookup that accepts exact
 * enum values, then a fallback, so the code after that point handles enum members alone. Numbers
 * from the defaults store and from a filter snapshot take the same route and share the same
 * fallbacks. Registration carries a legacy size over before it registers the fallback values.
 */
#include "Services/Scan/LargeFileFilter.h"

#include <algorithm>

#include "Platform/UserDefaults.h"
#include "Utilities/Formatting.h"
#include "Utilities/Localization.h"

namespace vantorel {

namespace {
constexpr const char* sizeKey = "filter.largeFiles.size";
constexpr const char* ageKey = "filter.largeFiles.lastUsed";
constexpr const char* legacySizeKey = "largeFiles.minSizeMB";
}  // namespace

std::optional<LargeFileSizeThreshold> largeFileSizeThreshold(long long megabytes) {
    for (const auto size : allLargeFileSizeThresholds)
        if (static_cast<long long>(size) == megabytes) return size;
    return std::nullopt;
}

std::optional<LargeFileAgeThreshold> largeFileAgeThreshold(long long days) {
    for (const auto age : allLargeFileAgeThresholds)
        if (static_cast<long long>(age) == days) return age;
    return std::nullopt;
}

int64_t bytes(LargeFileSizeThreshold size) {
    // Widened before the multiplication, so the product is formed in 64 bits: gb1 gives 1024 *
    // 1024 * 1024 = 1073741824.
    return int64_t{static_cast<int>(size)} * 1024 * 1024;
}

std::string label(LargeFileSizeThreshold size) {
    // Without this case the general format below would show the largest choice as 1024 MB.
    if (size == LargeFileSizeThreshold::gb1) return localized("1 GB");
    return formatLocalized("%lld MB", {static_cast<long long>(size)});
}

std::string label(LargeFileAgeThreshold age) {
    switch (age) {
    case LargeFileAgeThreshold::anyTime:
        return localized("Any time");
    case LargeFileAgeThreshold::oneMonth:
        return localized("Over 1 month ago");
    case LargeFileAgeThreshold::months3:
        return localized("Over 3 months ago");
    case LargeFileAgeThreshold::months6:
        return localized("Over 6 months ago");
    // Leaves the switch for the final return, so the function returns a text on every path.
    case LargeFileAgeThreshold::year1:
        break;
    }
    return localized("Over 1 year ago");
}

std::string menuButtonLabel(LargeFileSizeThreshold size) {
    return formatLocalized("Larger than %@", {label(size)});
}

std::string menuButtonLabel(LargeFileAgeThreshold age) {
    return formatLocalized("Last used: %@", {label(age)});
}

std::optional<std::string> rowSpan(LargeFileAgeThreshold age) {
    switch (age) {
    case LargeFileAgeThreshold::anyTime:
        return std::nullopt;
    case LargeFileAgeThreshold::oneMonth:
        return localized("a month");
    case LargeFileAgeThreshold::months3:
        return localized("3 months");
    case LargeFileAgeThreshold::months6:
        return localized("6 months");
    case LargeFileAgeThreshold::year1:
        break;
    }
    return localized("a year");
}

LargeFileSizeThreshold sizeThreshold(const LargeFileFilterSnapshot& filter) {
    return largeFileSizeThreshold(filter.sizeMB).value_or(LargeFileSizeThreshold::mb100);
}

LargeFileAgeThreshold ageThreshold(const LargeFileFilterSnapshot& filter) {
    return largeFileAgeThreshold(filter.ageDays).value_or(LargeFileAgeThreshold::anyTime);
}

LargeFileSizeThreshold currentSizeThreshold(const UserDefaults& defaults) {
    return largeFileSizeThreshold(defaults.integer(sizeKey)).value_or(LargeFileSizeThreshold::mb100);
}

LargeFileAgeThreshold currentAgeThreshold(const UserDefaults& defaults) {
    return largeFileAgeThreshold(defaults.integer(ageKey)).value_or(LargeFileAgeThreshold::anyTime);
}

LargeFileFilterSnapshot currentLargeFileFilter(const UserDefaults& defaults) {
    return {static_cast<int>(currentSizeThreshold(defaults)), static_cast<int>(currentAgeThreshold(defaults))};
}

void LargeFileFilterDefaults::registerDefaults(UserDefaults& defaults) {
    const auto stored = defaults.storedKeys();
    const auto isStored = [&](const char* key) { return std::find(stored.begin(), stored.end(), key) != stored.end(); };
    // The copy happens only while no new size is stored, so a choice already made under the new
    // key is not overwritten by the legacy one.
    if (!isStored(sizeKey) && isStored(legacySizeKey)) {
        // A legacy 250 matches a menu choice and is copied; a legacy 75 matches none, is left
        // where it is, and the registered 100 applies.
        if (const auto legacy = defaults.integerValue(legacySizeKey); legacy && largeFileSizeThreshold(*legacy))
            defaults.set(sizeKey, *legacy);
    }
    defaults.registerDefaults({{sizeKey, 100}, {ageKey, 0}});
}

void LargeFileFilterDefaults::removeLegacyCategory(UserDefaults& defaults) {
    defaults.remove("filter.largeFiles");
}

int64_t minimumBytes(const LargeFileFilterSnapshot& filter) {
    // The number goes through the menu before it is converted: a snapshot of 75 MB reads as 100 MB
    // and gives 104857600 bytes, not 78643200.
    return bytes(sizeThreshold(filter));
}

}  // namespace vantorel
