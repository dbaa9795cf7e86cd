#include "Services/Scan/LargeFileFilter.h"

#include <algorithm>
#include <array>

#include "Platform/UserDefaults.h"

namespace vantorel {

namespace {

constexpr std::array<long long, 6> sizeChoices{5, 50, 100, 250, 500, 1024};
constexpr std::array<long long, 5> ageChoices{0, 30, 90, 180, 365};

template <std::size_t N>
int choiceOr(std::optional<long long> stored, const std::array<long long, N>& choices, int fallback) {
    if (stored && std::find(choices.begin(), choices.end(), *stored) != choices.end()) return static_cast<int>(*stored);
    return fallback;
}

}  // namespace

LargeFileFilterSnapshot currentLargeFileFilter(const UserDefaults& defaults) {
    return {choiceOr(defaults.integerValue("filter.largeFiles.size"), sizeChoices, 100),
            choiceOr(defaults.integerValue("filter.largeFiles.lastUsed"), ageChoices, 0)};
}

void LargeFileFilterDefaults::registerDefaults(UserDefaults& defaults) {
    defaults.registerDefaults({{"filter.largeFiles.size", 100}, {"filter.largeFiles.lastUsed", 0}});
    const auto stored = defaults.storedKeys();
    if (std::find(stored.begin(), stored.end(), "filter.largeFiles.size") != stored.end()) return;
    auto legacy = defaults.integerValue("largeFiles.minSizeMB");
    if (legacy && std::find(sizeChoices.begin(), sizeChoices.end(), *legacy) != sizeChoices.end())
        defaults.set("filter.largeFiles.size", *legacy);
}

void LargeFileFilterDefaults::removeLegacyCategory(UserDefaults& defaults) {
    defaults.remove("filter.largeFiles");
}

int64_t minimumBytes(const LargeFileFilterSnapshot& filter) {
    return int64_t{filter.sizeMB} * 1024 * 1024;
}

}  // namespace vantorel
