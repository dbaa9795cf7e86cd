/*
 * Turns byte counts, dates, name lists and paths into short display text. Much of that text is
 * built by formatLocalized, which looks a key up with localized and then fills the placeholders of
 * the text it gets back. Sizes take one of two routes, the adaptive file style or the one-decimal
 * table, and both work in scaled integers. Date texts count calendar units by moving a local date
 * forward with adding and comparing the moment reached with the target. relativeDateText keeps its
 * reference day and steady-offset spans per thread, so a run of calls with one reference second
 * shares that work.
 */
#include "Utilities/Formatting.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <ctime>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "Platform/AppBundles.h"
#include "Platform/PlatformRoots.h"
#include "Platform/AsciiCase.h"
#include "Utilities/Localization.h"
#include "Utilities/PathContainment.h"
#include "Utilities/StandardizedPath.h"

namespace vantorel {
namespace {

// ---- Placeholders --------------------------------------------------------------

std::string argumentText(const FormatArgument& argument, int precision) {
    // The stored type decides how a value prints, not the letter in the placeholder: an integer
    // given to %@ or %f prints as an integer. Precision affects doubles alone, and -1 means none
    // was written.
    if (const auto* integer = std::get_if<long long>(&argument)) return std::to_string(*integer);
    if (const auto* real = std::get_if<double>(&argument))
        return precision >= 0 ? fmt::format("{:.{}f}", *real, precision) : fmt::format("{}", *real);
    return std::get<std::string>(argument);
}

// ---- Sizes ----------------------------------------------------------------------

struct ByteUnit {
    // Size of the unit and the threshold at which it is first chosen. The table must stay in
    // ascending order, since the search walks up one row at a time.
    std::int64_t bytes;
    const char* name;
    // Decimals computed before trailing zeros are dropped, so this is a maximum.
    int fractionDigits;
};

// File-style units: adaptive precision, largest unit TB.
constexpr std::array<ByteUnit, 5> fileStyleUnits{{
    {1, "bytes", 0},
    {1'000, "KB", 0},
    {1'000'000, "MB", 1},
    {1'000'000'000, "GB", 2},
    {1'000'000'000'000, "TB", 2},
}};

constexpr std::int64_t powerOfTen(int digits) {
    std::int64_t value = 1;
    for (int i = 0; i < digits; ++i) value *= 10;
    return value;
}

// bytes / unit in units of 10^-digits, rounded half up; 128-bit so that any
// 64-bit count is in range.
std::int64_t scaledRounded(std::int64_t bytes, std::int64_t unit, int digits) {
    const __int128 numerator = static_cast<__int128>(bytes) * powerOfTen(digits);
    // Adding half the unit before the truncating division rounds half up, which holds for counts
    // of zero or more. For 1,250,000 bytes in MB with one digit, (12,500,000 + 500,000) /
    // 1,000,000 = 13, read as 1.3.
    return static_cast<std::int64_t>((numerator + unit / 2) / unit);
}

// Picks the largest unit not above the count, rounds, then moves up if rounding reached 1000 of
// that unit. 1,230,000,000 bytes become 123 hundredths of a GB, shown as 1.23 GB. Callers pass at
// least 1.
std::string fileStyleText(std::int64_t bytes) {
    size_t index = 0;
    while (index + 1 < fileStyleUnits.size() && bytes >= fileStyleUnits[index + 1].bytes) ++index;
    std::int64_t scaled = scaledRounded(bytes, fileStyleUnits[index].bytes, fileStyleUnits[index].fractionDigits);
    // 999,500 bytes round to 1000 KB: that is 1 MB.
    while (index + 1 < fileStyleUnits.size() && scaled >= 1000 * powerOfTen(fileStyleUnits[index].fractionDigits)) {
        ++index;
        // Recomputed from the bytes, not from the rounded value, so rounding happens once.
        scaled = scaledRounded(bytes, fileStyleUnits[index].bytes, fileStyleUnits[index].fractionDigits);
    }
    const auto& unit = fileStyleUnits[index];
    if (index == 0) return bytes == 1 ? localized("1 byte") : formatLocalized("%lld bytes", {bytes});

    const std::int64_t divisor = powerOfTen(unit.fractionDigits);
    std::string number = formatGroupedInteger(scaled / divisor);
    // Padding keeps leading zeros: 1,050,000,000 bytes scale to 105, whose remainder 5 must read
    // as 05 to give 1.05 and not 1.5. Trailing zeros then go, so 1.50 shows as 1.5 and 2.00 as 2.
    std::string fraction = fmt::format("{:0{}}", scaled % divisor, unit.fractionDigits);
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    if (unit.fractionDigits > 0 && !fraction.empty()) number += "." + fraction;
    return formatLocalized("%@ %@", {number, localized(unit.name)});
}

// The one-decimal unit table, largest first.
constexpr std::array<std::pair<std::int64_t, const char*>, 4> oneDecimalUnits{{
    {1'000'000'000'000, "TB"},
    {1'000'000'000, "GB"},
    {1'000'000, "MB"},
    {1'000, "KB"},
}};

// Works in tenths of the first unit in the table that fits. 1,999,999 bytes give 19 tenths when
// rounding down, so 1.9 MB, but 20 tenths when rounding half up, so 2 MB. Counts under 1000 match
// no row and are shown in bytes.
std::string formatOneDecimal(std::int64_t bytes, bool roundingDown) {
    if (bytes < 1) return localized("0 bytes");
    const auto unit = std::find_if(oneDecimalUnits.begin(), oneDecimalUnits.end(),
                                   [&](const auto& row) { return bytes >= row.first; });
    if (unit == oneDecimalUnits.end()) return formatLocalized("%lld bytes", {bytes});
    const std::int64_t half = roundingDown ? 0 : unit->first / 2;
    const std::int64_t tenths = static_cast<std::int64_t>((static_cast<__int128>(bytes) * 10 + half) / unit->first);
    const std::int64_t whole = tenths / 10;
    const std::int64_t digit = tenths % 10;
    return digit == 0 ? fmt::format("{} {}", whole, unit->second) : fmt::format("{}.{} {}", whole, digit, unit->second);
}

// ---- Calendar ---------------------------------------------------------------------

std::tm localTime(Date date) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(date);
    std::tm local{};
    localtime_r(&seconds, &local);
    return local;
}

// Compares calendar fields, so both arguments must be broken down in the same time zone.
bool sameDay(const std::tm& a, const std::tm& b) {
    return a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday;
}

// Takes tm conventions: years since 1900 and months 0 to 11. The month must already be in range
// because it indexes the table. 2000 is a leap year by the 400 rule, 1900 is not.
int daysInMonth(int year, int month) {
    static constexpr int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const int fullYear = year + 1900;
    const bool leap = (fullYear % 4 == 0 && fullYear % 100 != 0) || fullYear % 400 == 0;
    return month == 1 && leap ? 29 : lengths[month];
}

// Days from 1970-01-01 to the given day of the proleptic Gregorian
// calendar (month 1 to 12).
long long daysFromCivil(long long year, long long month, long long day) {
    // January and February count as the last months of the previous year, which puts the leap day
    // at the very end of a counted year. 1970-01-01 is thus day 306 of year 1969, and the final
    // subtraction brings it to 0.
    year -= month <= 2 ? 1 : 0;
    // Floor division, so that years before 0 fall into the era below and yearOfEra stays between 0
    // and 399.
    const long long era = (year >= 0 ? year : year - 399) / 400;
    const long long yearOfEra = year - era * 400;
    const long long dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const long long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

// Seconds east of UTC in force at this moment, daylight saving included.
long utcOffsetAt(std::time_t moment) {
    std::tm local{};
    localtime_r(&moment, &local);
    return local.tm_gmtoff;
}

// Spans of time known to keep one UTC offset, each at least two days long.
struct SteadyOffsetSpan {
    std::time_t from;
    std::time_t to;
    long offset;
};
using SteadyOffsets = std::vector<SteadyOffsetSpan>;

// The moment of the local time `local` names, as `std::mktime` answers it
// with `tm_isdst` at -1. mktime reads the time zone again on every call
// (a file check each time the TZ variable is unset), and a list of two
// thousand dates makes tens of thousands of them; here the fields are
// counted as UTC, less the zone's offset there. Where the offset changes
// within a day either side (a missing or repeated hour), mktime decides.
// With `known`, spans already found steady answer without asking the
// zone, and each answer found adds its span.
std::time_t localMoment(std::tm local, SteadyOffsets* known = nullptr) {
    long long year = local.tm_year + 1900LL;
    const long long month = local.tm_mon;
    // Months outside 0 to 11 carry into the year, rounding down: month -1 gives year - 1 and,
    // below, December. Days need no such step because they are simply added to the count, so day 0
    // is the last day of the month before.
    year += month >= 0 ? month / 12 : (month - 11) / 12;
    const long long days = daysFromCivil(year, ((month % 12) + 12) % 12 + 1, 1) + (local.tm_mday - 1);
    const auto asUTC =
        static_cast<std::time_t>(days * 86400 + local.tm_hour * 3600LL + local.tm_min * 60LL + local.tm_sec);
    if (known)
        for (const auto& span : *known) {
            // Each span's offset is tried as a guess. It is accepted only if the moment it yields
            // lies a full day inside that span, the same margin the probes below demand. A fresh
            // two-day span therefore answers only for its own midpoint, and merging is what makes
            // spans useful.
            const std::time_t moment = asUTC - span.offset;
            if (moment - 86400 >= span.from && moment + 86400 <= span.to) return moment;
        }
    // The offset is read at the local fields taken as UTC, which is up to some hours off the real
    // moment. The checks that follow confirm it at the result and a day either side before it is
    // used.
    const long offset = utcOffsetAt(asUTC);
    const std::time_t moment = asUTC - offset;
    if (utcOffsetAt(moment) == offset && utcOffsetAt(moment - 86400) == offset &&
        utcOffsetAt(moment + 86400) == offset) {
        if (known) {
            // Overlapping spans of one offset make one.
            SteadyOffsetSpan found{moment - 86400, moment + 86400, offset};
            // The predicate widens `found` as it removes spans, so later spans are tested against
            // the merged range. Spans that merely touch are joined too, which keeps the stored
            // spans of one offset apart from each other.
            std::erase_if(*known, [&](const SteadyOffsetSpan& span) {
                if (span.offset != found.offset || span.to < found.from || span.from > found.to) return false;
                found.from = std::min(found.from, span.from);
                found.to = std::max(found.to, span.to);
                return true;
            });
            known->push_back(found);
        }
        return moment;
    }
    // Lets mktime work out whether daylight saving applies; it returns -1 if the time cannot be
    // represented.
    local.tm_isdst = -1;
    return std::mktime(&local);
}

// The local time `start` moved by whole months and days, the day clamped to
// the length of the month reached (Jan 31 plus one month is Feb 28).
std::time_t adding(std::tm start, long months, long days, SteadyOffsets* known = nullptr) {
    // The order matters: months move first, the day is clamped to the month reached, and only then
    // are days added. Days are left unclamped, and localMoment carries any overflow into the next
    // or previous month.
    long month = start.tm_mon + months;
    start.tm_year += static_cast<int>(month >= 0 ? month / 12 : (month - 11) / 12);
    start.tm_mon = static_cast<int>(((month % 12) + 12) % 12);
    start.tm_mday = std::min(start.tm_mday, daysInMonth(start.tm_year, start.tm_mon));
    start.tm_mday += static_cast<int>(days);
    start.tm_isdst = -1;
    return localMoment(start, known);
}

// The largest calendar unit between two dates, counted as whole units the
// way a calendar counts them (months and years by the calendar, weeks as 7
// days, then hours, minutes and seconds of elapsed time).
struct RelativeAmount {
    long count;
    const char* unit;  // singular English unit name
};

// Starts from the difference in calendar months and steps back while that overshoots. January 15
// to March 10 starts at 2, but March 15 is past the end, so the result is 1. If `to` is the
// earlier date the result is 0.
long monthsBetween(std::time_t from, std::time_t to, SteadyOffsets* known = nullptr) {
    std::tm start{};
    localtime_r(&from, &start);
    std::tm end{};
    localtime_r(&to, &end);
    long months = (end.tm_year - start.tm_year) * 12L + (end.tm_mon - start.tm_mon);
    while (months > 0 && adding(start, months, 0, known) > to) --months;
    return std::max(months, 0L);
}

// Expects `from` not after `to`. Every count is truncated, so 13 days are 1 week and 23 months are
// 1 year.
RelativeAmount largestUnit(std::time_t from, std::time_t to, SteadyOffsets* known) {
    std::tm start{};
    localtime_r(&from, &start);
    const long months = monthsBetween(from, to, known);
    if (months >= 12) return {months / 12, "year"};
    if (months >= 1) return {months, "month"};
    // Only an estimate, since a local day can last 23 or 25 hours. Noon to noon across a 23-hour
    // day divides to 0, and the second loop raises it to 1; the first loop lowers an estimate that
    // is too high.
    long days = static_cast<long>((to - from) / 86400);
    while (days > 0 && adding(start, 0, days, known) > to) --days;
    while (adding(start, 0, days + 1, known) <= to) ++days;
    if (days >= 7) return {days / 7, "week"};
    if (days >= 1) return {days, "day"};
    const long seconds = static_cast<long>(to - from);
    if (seconds >= 3600) return {seconds / 3600, "hour"};
    if (seconds >= 60) return {seconds / 60, "minute"};
    return {seconds, "second"};
}

// Always counts from the earlier moment to the later and lets `past` choose the wording. The
// lookup key is the whole English phrase with its plural already applied, such as "%lld days ago"
// or "in %lld weeks", so translations are needed per unit and number form.
std::string relativePhrase(Date date, Date reference, SteadyOffsets* known) {
    const std::time_t target = std::chrono::system_clock::to_time_t(date);
    const std::time_t base = std::chrono::system_clock::to_time_t(reference);
    const bool past = target < base;
    const auto amount = past ? largestUnit(target, base, known) : largestUnit(base, target, known);
    const std::string unit = std::string(amount.unit) + (amount.count == 1 ? "" : "s");
    const std::string key = std::string(past ? "%lld " : "in %lld ") + unit + (past ? " ago" : "");
    return formatLocalized(key, {static_cast<long long>(amount.count)});
}

}  // namespace

// Takes no span list, so the offsets are read from the zone for each candidate date.
long wholeCalendarMonths(Date from, Date to) {
    if (to <= from) return 0;
    return monthsBetween(std::chrono::system_clock::to_time_t(from), std::chrono::system_clock::to_time_t(to));
}

// Moves by calendar days, keeping the local clock time across an offset change where that time
// exists, which subtracting multiples of 24 hours would not do.
Date calendarDaysBefore(Date date, int days) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(date);
    std::tm local{};
    localtime_r(&seconds, &local);
    const std::time_t moved = adding(local, 0, -days);
    if (moved == static_cast<std::time_t>(-1)) return distantPast();
    // Puts back the part of a second that time_t cannot hold.
    return std::chrono::system_clock::from_time_t(moved) + (date - std::chrono::system_clock::from_time_t(seconds));
}

// ---- Placeholders ------------------------------------------------------------------

std::string formatLocalized(std::string_view key, std::initializer_list<FormatArgument> arguments) {
    const std::string text = localized(key);
    const std::vector<FormatArgument> values(arguments);
    std::string result;
    size_t next = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // A percent sign at the very end has nothing after it and is copied like ordinary text.
        if (text[i] != '%' || i + 1 >= text.size()) {
            result += text[i];
            continue;
        }
        size_t j = i + 1;
        if (text[j] == '%') {
            result += '%';
            i = j;
            continue;
        }
        // Optional position "N$".
        size_t position = 0;
        // Scans ahead with its own index, because digits count as a position only when a $
        // follows. In "%5d" none does, so j stays on the 5, no conversion letter matches there,
        // and the text is kept unchanged.
        size_t k = j;
        while (k < text.size() && std::isdigit(static_cast<unsigned char>(text[k])))
            position = position * 10 + static_cast<size_t>(text[k++] - '0');
        if (k < text.size() && text[k] == '$' && position > 0)
            j = k + 1;
        else
            position = 0;
        // Optional precision ".N".
        int precision = -1;
        if (j < text.size() && text[j] == '.') {
            precision = 0;
            ++j;
            while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j])))
                precision = precision * 10 + (text[j++] - '0');
        }
        while (j < text.size() && (text[j] == 'l' || text[j] == 'q')) ++j;
        if (j >= text.size() || std::string_view("@dfiu").find(text[j]) == std::string_view::npos) {
            // Only the percent sign is copied; i has not moved, so the loop copies the characters
            // after it in turn.
            result += text[i];  // not a placeholder we fill: keep the text as written
            continue;
        }
        // Numbered placeholders let a translation reorder values and do not advance the running
        // counter. In "%2$@ %@" the second placeholder still takes the first value.
        const size_t index = position > 0 ? position - 1 : next++;
        // A placeholder with no matching value is dropped from the result.
        if (index < values.size()) result += argumentText(values[index], precision);
        i = j;
    }
    return result;
}

std::string formatList(const std::vector<std::string>& names) {
    if (names.empty()) return {};
    if (names.size() == 1) return names.front();
    if (names.size() == 2) return formatLocalized("%@ and %@", {names[0], names[1]});
    std::string head;
    // The last name is left out of the head, so that the final key can join it: three names A, B,
    // C give the head "A, B", and the English form reads "A, B, and C".
    for (std::size_t i = 0; i + 1 < names.size(); ++i) head += (i == 0 ? "" : localized(", ")) + names[i];
    return formatLocalized("%@, and %@", {head, names.back()});
}

std::string formatGroupedInteger(long long value) {
    const bool negative = value < 0;
    // Through unsigned so the smallest value negates safely.
    unsigned long long magnitude =
        negative ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
    std::string digits = std::to_string(magnitude);
    std::string grouped;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in wherever the digits still to come are a multiple of three: in 1234567
        // that is before the 2, with six left, and before the 5, with three left.
        if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
        grouped += digits[i];
    }
    return negative ? "-" + grouped : grouped;
}

// ---- Sizes ------------------------------------------------------------------------

std::string formatBytes(std::int64_t bytes) {
    if (bytes < 1) return localized("0 bytes");
    return fileStyleText(bytes);
}

std::string formatStorageBytes(std::int64_t bytes) {
    return formatOneDecimal(bytes, false);
}

std::string formatBytesRoundedDown(std::int64_t bytes) {
    return formatOneDecimal(bytes, true);
}

// ---- Times ------------------------------------------------------------------------

std::string compactAgoText(Date from, Date to) {
    // Negative when `from` lies after `to`, which then also reads as just now.
    const double elapsed = std::chrono::duration<double>(to - from).count();
    if (elapsed < 10) return localized("just now");
    // Dividing and multiplying as integers steps the text in tens of seconds: 37 becomes 30.
    if (elapsed < 60) return formatLocalized("%llds ago", {static_cast<long long>(elapsed) / 10 * 10});
    const long long minutes = static_cast<long long>(elapsed / 60);
    if (minutes <= 59) return formatLocalized("%lldm ago", {minutes});
    // 1439 minutes is 23 hours 59 minutes, so days begin at exactly 24 hours and are elapsed time,
    // not calendar days.
    if (minutes > 1439) return formatLocalized("%lldd ago", {minutes / 1440});
    return formatLocalized("%lldh ago", {minutes / 60});
}

namespace {

// What texts against one reference second share: the reference's local
// day and the days either side, and the spans of steady offset found so
// far. A list's texts are made within a second, so each takes these as
// they are; a new second reads the time zone again, as mktime did.
struct RelativeDateReference {
    std::time_t seconds = -1;
    std::tm local{};
    std::array<std::optional<std::tm>, 2> neighbours;  // tomorrow, yesterday
    SteadyOffsets steady;
};

RelativeDateReference& relativeDateReference(Date referenceDate) {
    // One instance per thread, so no lock is needed. The returned reference stays bound to that
    // instance, and a later call with another second overwrites what it shows.
    thread_local RelativeDateReference reference;
    const std::time_t seconds = std::chrono::system_clock::to_time_t(referenceDate);
    if (reference.seconds == seconds) return reference;
    ::tzset();
    reference.seconds = seconds;
    reference.local = localTime(referenceDate);
    // Must come before the neighbours are computed, since spans found under earlier zone data
    // would otherwise answer for them.
    reference.steady.clear();
    for (std::size_t k = 0; k < 2; ++k) {
        std::tm shifted = reference.local;
        // May give day 0 or 32; localMoment carries it, and localtime_r below turns the moment
        // into proper fields for sameDay.
        shifted.tm_mday += k == 0 ? 1 : -1;
        shifted.tm_isdst = -1;
        const std::time_t moved = localMoment(shifted, &reference.steady);
        // Clears the day left from the previous reference, so a failed step leaves no neighbour
        // instead of a stale one.
        reference.neighbours[k].reset();
        if (moved == static_cast<std::time_t>(-1)) continue;  // the calendar could not add the day
        std::tm normalised{};
        localtime_r(&moved, &normalised);
        reference.neighbours[k] = normalised;
    }
    return reference;
}

}  // namespace

// Calendar days are compared before elapsed time: 23:59 seen from 00:01 is Yesterday although two
// minutes passed. Only dates outside these three days get a counted phrase, and that phrase may
// add spans to the shared reference.
std::string relativeDateText(Date date, Date referenceDate) {
    auto& reference = relativeDateReference(referenceDate);
    const std::tm day = localTime(date);
    if (sameDay(day, reference.local)) return localized("Today");
    if (reference.neighbours[0] && sameDay(day, *reference.neighbours[0])) return localized("Tomorrow");
    if (reference.neighbours[1] && sameDay(day, *reference.neighbours[1])) return localized("Yesterday");
    std::string phrase = relativePhrase(date, referenceDate, &reference.steady);
    if (!phrase.empty()) phrase[0] = asciiUpper(phrase[0]);
    return phrase;
}

// ---- Paths and names ---------------------------------------------------------------

std::string abbreviatingHome(const std::string& path, const std::string& home) {
    std::string root = home;
    if (!root.empty() && root.back() == '/') root.pop_back();
    // A home of "/" is empty once its slash is gone; paths are then returned whole.
    if (root.empty()) return path;
    if (path == root) return "~";
    if (!PathContainment::isInside(path, root)) return path;
    std::string abbreviated = "~";
    // Appends from the end of the root, so the separator is kept: /home/u/Docs under /home/u
    // becomes ~/Docs.
    abbreviated.append(path, root.size());
    return abbreviated;
}

std::string displayDirectoryPath(const std::filesystem::path& url) {
    return abbreviatingHome(standardizedPath(url), standardizedPath(PlatformRoots::current().home));
}

std::string shortLocationLabel(const std::filesystem::path& url) {
    const std::string folder = displayDirectoryPath(parentPath(standardizedPath(url)));
    if (folder == "~") return localized("Home folder");
    if (folder == "~/Library") return localized("Library");
    constexpr std::string_view libraryPrefix = "~/Library/";
    if (!folder.starts_with(libraryPrefix)) return folder;
    std::string label;
    const std::string rest = folder.substr(libraryPrefix.size());
    size_t start = 0;
    while (start <= rest.size()) {
        // With no further slash the end is the end of the string, so the last component is handled
        // like the others, and stepping past it ends the loop. Empty components are skipped.
        size_t end = std::min(rest.find('/', start), rest.size());
        if (end > start) {
            if (!label.empty()) label += " \u203A ";
            label.append(rest, start, end - start);
        }
        start = end + 1;
    }
    return label;
}

std::optional<std::string> appDisplayName(const std::string& bundleIdentifier) {
    const auto bundle = AppBundles::urlForBundleIdentifier(bundleIdentifier);
    if (!bundle) return std::nullopt;
    return appNameWithoutExtension(bundle->filename().string());
}

std::string appNameWithoutExtension(const std::string& name) {
    // A name of four characters or fewer is kept, so ".app" alone does not become empty. Case is
    // ignored in longer names: "Editor.APP" gives "Editor".
    if (name.size() <= 4) return name;
    return equalIgnoringCase(std::string_view(name).substr(name.size() - 4), ".app") ? name.substr(0, name.size() - 4)
                                                                                     : name;
}

}  // namespace vantorel
