#pragma once

#include <cstdint>

#include "Models/LargeFile.h"

namespace vantorel {

class UserDefaults;

// The large-file filter in force: "filter.largeFiles.size" in megabytes
// (5, 50, 100, 250, 500 or 1024; anything else counts as 100) and
// "filter.largeFiles.lastUsed" in days (0, 30, 90, 180 or 365; anything
// else counts as 0).
LargeFileFilterSnapshot currentLargeFileFilter(const UserDefaults& defaults);

namespace LargeFileFilterDefaults {
// Registers size 100 and last used 0; a stored legacy "largeFiles.minSizeMB"
// that is one of the size choices becomes the size when none is stored.
void registerDefaults(UserDefaults& defaults);
// Removes the legacy category filter "filter.largeFiles".
void removeLegacyCategory(UserDefaults& defaults);
}  // namespace LargeFileFilterDefaults

// The filter's minimum size in bytes (mebibytes, a gibibyte for 1024).
int64_t minimumBytes(const LargeFileFilterSnapshot& filter);

}  // namespace vantorel
