#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "Models/LargeFile.h"

namespace vantorel {

class UserDefaults;

// The size menu of the large-file scan, in binary megabytes (1 GB = 1024 MB).
enum class LargeFileSizeThreshold { mb5 = 5, mb50 = 50, mb100 = 100, mb250 = 250, mb500 = 500, gb1 = 1024 };
// The last-used menu, in days; `anyTime` lists files whatever their age.
enum class LargeFileAgeThreshold { anyTime = 0, oneMonth = 30, months3 = 90, months6 = 180, year1 = 365 };

inline constexpr std::array<LargeFileSizeThreshold, 6> allLargeFileSizeThresholds{
    LargeFileSizeThreshold::mb5,   LargeFileSizeThreshold::mb50,  LargeFileSizeThreshold::mb100,
    LargeFileSizeThreshold::mb250, LargeFileSizeThreshold::mb500, LargeFileSizeThreshold::gb1};
inline constexpr std::array<LargeFileAgeThreshold, 5> allLargeFileAgeThresholds{
    LargeFileAgeThreshold::anyTime, LargeFileAgeThreshold::oneMonth, LargeFileAgeThreshold::months3,
    LargeFileAgeThreshold::months6, LargeFileAgeThreshold::year1};

// Exact raw values only.
std::optional<LargeFileSizeThreshold> largeFileSizeThreshold(long long megabytes);
std::optional<LargeFileAgeThreshold> largeFileAgeThreshold(long long days);

int64_t bytes(LargeFileSizeThreshold size);
// "100 MB", "Over 3 months ago"; the menu titles "Larger than 100 MB" and
// "Last used: Any time"; the span phrase other screens put in a sentence
// ("3 months"; none for any time). All localised.
std::string label(LargeFileSizeThreshold size);
std::string label(LargeFileAgeThreshold age);
std::string menuButtonLabel(LargeFileSizeThreshold size);
std::string menuButtonLabel(LargeFileAgeThreshold age);
std::optional<std::string> rowSpan(LargeFileAgeThreshold age);

// A stored pair read through the menus: a number that is no menu choice
// reads as 100 MB, or as any time.
LargeFileSizeThreshold sizeThreshold(const LargeFileFilterSnapshot& filter);
LargeFileAgeThreshold ageThreshold(const LargeFileFilterSnapshot& filter);

// The thresholds in force: "filter.largeFiles.size" (MB) and
// "filter.largeFiles.lastUsed" (days), each read through its menu.
LargeFileSizeThreshold currentSizeThreshold(const UserDefaults& defaults);
LargeFileAgeThreshold currentAgeThreshold(const UserDefaults& defaults);
// The pair in force; its two numbers are always menu choices.
LargeFileFilterSnapshot currentLargeFileFilter(const UserDefaults& defaults);

namespace LargeFileFilterDefaults {
// Registers size 100 and last used 0; a stored legacy "largeFiles.minSizeMB"
// that is one of the size choices becomes the size when none is stored.
void registerDefaults(UserDefaults& defaults);
// Removes the legacy category filter "filter.largeFiles".
void removeLegacyCategory(UserDefaults& defaults);
}  // namespace LargeFileFilterDefaults

// The filter's minimum size in bytes.
int64_t minimumBytes(const LargeFileFilterSnapshot& filter);

}  // namespace vantorel
