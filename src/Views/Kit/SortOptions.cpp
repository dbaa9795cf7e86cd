#include "Views/Kit/SortOptions.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "Utilities/Localization.h"

namespace vantorel::kit {

namespace {

struct SortOptionNames {
    std::string_view rawValue;
    std::string_view displayName;
    std::string_view shortDisplayName;
};

constexpr std::array<SortOptionNames, 5> kSortOptions{{
    {"sizeDesc", "Size (largest first)", "Largest"},
    {"sizeAsc", "Size (smallest first)", "Smallest"},
    {"dateNewest", "Date modified (newest first)", "Newest"},
    {"dateOldest", "Date modified (oldest first)", "Oldest"},
    {"nameAZ", "Name (A to Z)", "Name"},
}};

const SortOptionNames& sortOption(const QString& rawValue) {
    const std::string raw = rawValue.toStdString();
    auto it = std::ranges::find(kSortOptions, std::string_view(raw), &SortOptionNames::rawValue);
    return it == kSortOptions.end() ? kSortOptions.front() : *it;
}

QString localizedText(std::string_view key) {
    return QString::fromStdString(localized(key));
}

}  // namespace

QStringList SortOptions::all() const {
    QStringList values;
    for (const auto& option : kSortOptions)
        values << QString::fromLatin1(option.rawValue.data(), qsizetype(option.rawValue.size()));
    return values;
}

QString SortOptions::displayName(const QString& rawValue) const {
    return localizedText(sortOption(rawValue).displayName);
}

QString SortOptions::shortDisplayName(const QString& rawValue) const {
    return localizedText(sortOption(rawValue).shortDisplayName);
}

}  // namespace vantorel::kit
