#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace vantorel {

// The sort order of a result list, stored by its raw value under
// `sort.<list>`. Lists sort with a stable sort, so findings whose keys are
// equal keep their order.
enum class SortOption { sizeDesc, sizeAsc, dateNewest, dateOldest, nameAZ };

namespace SortOptions {

inline constexpr std::array<SortOption, 5> allCases{SortOption::sizeDesc, SortOption::sizeAsc, SortOption::dateNewest,
                                                    SortOption::dateOldest, SortOption::nameAZ};

std::string_view rawValue(SortOption option);
// None for any other text, letter case included.
std::optional<SortOption> fromRawValue(std::string_view raw);
// The menu's name, "Size (largest first)"; the short one shows the choice.
std::string displayName(SortOption option);
std::string shortDisplayName(SortOption option);

}  // namespace SortOptions
}  // namespace vantorel
