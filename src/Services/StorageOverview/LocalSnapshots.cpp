/*
 * Turns the listing of tmutil into dated snapshots, picks those that may go, deletes by stamp and
 * judges the result. Text flows from read through parse, which splits it into lines and lets date
 * validate each stamp, into a LocalSnapshots that sorts itself once on construction. Its queries
 * depend on that order. A removal takes the stamps of removable to deleteStamps, after which a
 * fresh read goes to judge, because the delete runs themselves report nothing back.
 */
#include "Services/StorageOverview/LocalSnapshots.h"

#include <algorithm>
#include <charconv>
#include <ctime>
#include <unistd.h>

#include "Platform/ToolPaths.h"

namespace vantorel {

namespace {

constexpr std::string_view prefix = "com.apple.TimeMachine.";
constexpr double listTimeout = 10;
constexpr double deleteTimeout = 60;
constexpr auto oneDay = std::chrono::seconds(86'400);

// Every line break the tool's text may use: LF, VT, FF, CR (CR LF counts
// once), NEL, LINE SEPARATOR and PARAGRAPH SEPARATOR. Empty lines go.
std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> result;
    size_t start = 0;
    // Stores the text from start up to the break unless it is empty, then moves start past the
    // break. For "a\n\nb" the second break finds end equal to start, so only "a" and "b" come out.
    auto cut = [&](size_t end, size_t width) {
        if (end > start) result.push_back(text.substr(start, end - start));
        start = end + width;
    };
    for (size_t i = 0; i < text.size();) {
        // Where char is signed, bytes from 0x80 up would be negative and never equal 0xC2 or 0xE2,
        // hence the unsigned copy.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        size_t width = 0;
        if (c == '\n' || c == '\v' || c == '\f') {
            width = 1;
        } else if (c == '\r') {
            width = i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
        } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85) {
            width = 2;
        } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
                    static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
            width = 3;
        }
        if (width == 0) {
            ++i;
            continue;
        }
        cut(i, width);
        // cut has moved start behind the whole break, so the scan resumes there and does not look
        // at the second half of a CR LF again.
        i = start;
    }
    // The last line may end without a break; when the text does end in one, start equals the size
    // and nothing is added.
    cut(text.size(), 0);
    return result;
}

std::string_view trimmedBlanks(std::string_view line) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!line.empty() && blank(line.front())) line.remove_prefix(1);
    while (!line.empty() && blank(line.back())) line.remove_suffix(1);
    return line;
}

// Digits only, after an optional "+".
std::optional<int> number(std::string_view piece) {
    if (piece.starts_with('+')) piece.remove_prefix(1);
    // from_chars would accept a minus sign and stop quietly at the first non-digit, so the digits
    // are checked first.
    if (piece.empty() || !std::all_of(piece.begin(), piece.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    int value = 0;
    const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    // Digits alone can still exceed an int; from_chars then reports an error and the piece counts
    // as no number.
    if (error != std::errc() || end != piece.data() + piece.size()) return std::nullopt;
    return value;
}

}  // namespace

// ---- The list ---------------------------------------------------------------

LocalSnapshots::LocalSnapshots(std::vector<LocalSnapshot> all) : all_(std::move(all)) {
    // oldest, newest and keptStamps read the ends of the list directly, so this order must hold
    // for as long as the object lives.
    std::stable_sort(all_.begin(), all_.end(), [](const LocalSnapshot& a, const LocalSnapshot& b) {
        if (a.date != b.date) return a.date < b.date;
        return a.name < b.name;
    });
}

std::optional<Date> LocalSnapshots::oldest() const {
    if (all_.empty()) return std::nullopt;
    return all_.front().date;
}

std::optional<Date> LocalSnapshots::newest() const {
    if (all_.empty()) return std::nullopt;
    return all_.back().date;
}

std::set<std::string> LocalSnapshots::keptStamps() const {
    std::set<std::string> kept;
    if (all_.empty()) return kept;
    kept.insert(all_.back().stamp);
    // The search runs from the back, so it stops at the newest backup. With A.local, B.backup and
    // C.local in date order, C and B are kept and A is removable; if C were the backup, its stamp
    // alone would be kept.
    const auto backup =
        std::find_if(all_.rbegin(), all_.rend(), [](const LocalSnapshot& s) { return s.isFromLastBackup(); });
    if (backup != all_.rend()) kept.insert(backup->stamp);
    return kept;
}

std::vector<LocalSnapshot> LocalSnapshots::removable() const {
    const auto kept = keptStamps();
    std::vector<LocalSnapshot> result;
    // The comparison is by stamp, not name, because deletion takes only a stamp and could not
    // spare a second snapshot that shares it.
    for (const auto& snapshot : all_)
        if (!kept.contains(snapshot.stamp)) result.push_back(snapshot);
    return result;
}

bool LocalSnapshots::newestIsOld(Date now) const {
    const auto last = newest();
    // An empty list is not old, and neither is a snapshot exactly 86,400 seconds back.
    return last && now - *last > oneDay;
}

std::vector<std::string> LocalSnapshots::names() const {
    std::vector<std::string> result;
    result.reserve(all_.size());
    for (const auto& snapshot : all_) result.push_back(snapshot.name);
    return result;
}

SnapshotRemovalOutcome SnapshotRemovalOutcome::judge(const std::vector<LocalSnapshot>& targeted,
                                                     const std::optional<LocalSnapshots>& after,
                                                     std::optional<int64_t> freedBytes) {
    if (!after) return unverified();
    const auto names = after->names();
    const std::set<std::string> listed(names.begin(), names.end());
    // Matching uses full names, so another snapshot with the same stamp but a different ending
    // does not count as a leftover.
    const auto left = static_cast<int>(std::count_if(targeted.begin(), targeted.end(),
                                                     [&](const LocalSnapshot& s) { return listed.contains(s.name); }));
    const auto count = static_cast<int>(targeted.size());
    // With three targeted, three still listed gives noneRemoved, one gives someLeft(2, 1) and zero
    // gives removed(3). An empty target list also lands here, as 0 equals 0. The freed bytes are
    // passed on only for a complete removal.
    if (left == count) return noneRemoved();
    if (left > 0) return someLeft(count - left, left);
    return removed(count, freedBytes);
}

// ---- The tool ---------------------------------------------------------------

namespace LocalSnapshotReader {

std::optional<ProcessRunner::Output> runTool(const std::vector<std::string>& arguments, double timeout) {
    return ProcessRunner::run(ToolPaths::path("tmutil"), arguments, timeout);
}

bool isAvailable() {
    return ::access(ToolPaths::path("tmutil").c_str(), X_OK) == 0;
}

std::optional<LocalSnapshots> read(const Runner& run) {
    const auto output = run({"listlocalsnapshots", "/"}, listTimeout);
    if (!output || !output->succeeded()) return std::nullopt;
    return parse(output->stdoutText());
}

LocalSnapshots parse(std::string_view text) {
    std::vector<LocalSnapshot> found;
    for (const auto raw : lines(text)) {
        const auto line = trimmedBlanks(raw);
        if (!line.starts_with(prefix)) continue;
        const auto rest = line.substr(prefix.size());
        // The stamp ends at the first dot: "2026-12-01-083015.local" gives "2026-12-01-083015".
        // Without a dot, find returns npos and the whole rest is taken.
        const auto stamp = rest.substr(0, rest.find('.'));
        const auto when = date(stamp);
        if (!when) continue;
        // line and stamp are views into the caller's text, so they are copied into strings that
        // outlive it.
        found.push_back({std::string(line), std::string(stamp), *when});
    }
    return LocalSnapshots(std::move(found));
}

std::optional<Date> date(std::string_view stamp) {
    std::vector<std::string_view> pieces;
    size_t start = 0;
    while (true) {
        const auto dash = stamp.find('-', start);
        // A trailing dash adds an empty fifth piece, which the count check below rejects.
        pieces.push_back(stamp.substr(start, dash == std::string_view::npos ? std::string_view::npos : dash - start));
        if (dash == std::string_view::npos) break;
        start = dash + 1;
    }
    constexpr size_t widths[] = {4, 2, 2, 6};
    if (pieces.size() != 4) return std::nullopt;
    for (size_t i = 0; i < 4; ++i)
        if (pieces[i].size() != widths[i]) return std::nullopt;
    const auto year = number(pieces[0]);
    const auto month = number(pieces[1]);
    const auto day = number(pieces[2]);
    const auto time = number(pieces[3]);
    if (!year || !month || !day || !time) return std::nullopt;
    if (*month < 1 || *month > 12 || *day < 1 || *day > 31) return std::nullopt;
    // The time is one number: 083015 becomes 83015, which splits into hour 8, minute 30 and second
    // 15. The upper bound limits the hour, but 236000 passes it, so minutes and seconds need their
    // own tests.
    if (*time > 239'999 || (*time / 100) % 100 > 59 || *time % 100 > 59) return std::nullopt;

    std::tm civil{};
    // tm counts years from 1900 and months from 0, so December 2026 is stored as 126 and 11.
    civil.tm_year = *year - 1900;
    civil.tm_mon = *month - 1;
    civil.tm_mday = *day;
    civil.tm_hour = *time / 10'000;
    civil.tm_min = (*time / 100) % 100;
    civil.tm_sec = *time % 100;
    // A negative value makes mktime work out whether daylight saving time applies on that day.
    civil.tm_isdst = -1;
    // mktime also writes the normalised date back into civil, and the check below relies on that:
    // 31 April comes back as 1 May, and 1 differs from 31.
    const std::time_t seconds = std::mktime(&civil);
    // A day the month lacks (30 February) rolls over into the next month.
    if (civil.tm_mday != *day) return std::nullopt;
    return std::chrono::system_clock::from_time_t(seconds);
}

void deleteStamps(const std::vector<std::string>& stamps, const Runner& run) {
    for (const auto& stamp : stamps) {
        // The stamp came from the tool's own listing; anything that is not a
        // date never reaches it, so no text can pass for an option.
        if (!date(stamp)) continue;
        // The result is dropped so that one failed run does not stop the remaining stamps.
        run({"deletelocalsnapshots", stamp}, deleteTimeout);
    }
}

}  // namespace LocalSnapshotReader
}  // namespace vantorel
