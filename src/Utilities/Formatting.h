#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Platform/Clock.h"

namespace vantorel {

// ---- Localised texts with values ------------------------------------------

// One value for a placeholder of a localised text: "%lld" takes an integer,
// "%@" a string, "%.1f" (any precision) a floating-point number. Positional
// forms ("%2$@") let a translation re-order the values.
using FormatArgument = std::variant<long long, double, std::string>;

// The localised text of `key` with its placeholders filled in order.
std::string formatLocalized(std::string_view key, std::initializer_list<FormatArgument> arguments);

// A whole number with thousands grouping ("1,234").
std::string formatGroupedInteger(long long value);

// Names joined as one localised list: "A", "A and B", "A, B, and C".
std::string formatList(const std::vector<std::string>& names);

// ---- Sizes -----------------------------------------------------------------
// Byte counts read as decimal units, a kilobyte being a thousand bytes;
// zero and negative counts all read "0 bytes".

// The standard size text of the whole application, in file-size style:
// bytes, KB, MB, GB or TB, with no fraction for bytes and KB, one digit for
// MB and two for GB and TB, trailing zeros dropped ("1 byte", "999 KB",
// "1.5 MB", "1.23 GB").
std::string formatBytes(std::int64_t bytes);

// One decimal, rounded to the nearest tenth (capacity figures): "12.5 GB".
// The unit is chosen before rounding, so 999,960,000 bytes give "1000 MB".
std::string formatStorageBytes(std::int64_t bytes);

// One decimal, rounded down, for figures that must never overstate.
std::string formatBytesRoundedDown(std::int64_t bytes);

// ---- Times -----------------------------------------------------------------

// Short elapsed time from `from` to `to`: "just now", "30s ago", "5m ago",
// "3h ago", "2d ago". A `from` later than `to` is "just now".
std::string compactAgoText(Date from, Date to);

// "Today", "Tomorrow" or "Yesterday" by the local calendar; otherwise a
// relative phrase with full unit names, capitalised as the beginning of a
// sentence ("3 days ago", "In 2 weeks").
std::string relativeDateText(Date date, Date referenceDate);

// Whole months from `from` to `to` by the local calendar, each month ending
// on the same day of the month (the day clamped to the month's length); 0
// when `to` is not later.
long wholeCalendarMonths(Date from, Date to);

// The same local time of day `days` calendar days before `date`.
Date calendarDaysBefore(Date date, int days);

// ---- Paths and names ---------------------------------------------------------

// `path` with a leading `home` replaced by "~"; unchanged outside home or
// when home is "/" or empty.
std::string abbreviatingHome(const std::string& path, const std::string& home);

// The display form of a location: its standardized path, abbreviated against
// the current home folder.
std::string displayDirectoryPath(const std::filesystem::path& url);

// A short label for the folder that holds `url`: "Home folder", "Library",
// "Caches › com.example" below ~/Library, else the folder's display path.
std::string shortLocationLabel(const std::filesystem::path& url);

// The display name of the installed app with that bundle identifier, or none
// when no such app is installed.
std::optional<std::string> appDisplayName(const std::string& bundleIdentifier);

// A file name without a trailing ".app" (any case); ".app" alone stays.
std::string appNameWithoutExtension(const std::string& name);

}  // namespace vantorel
