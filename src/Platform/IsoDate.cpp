/*
 * Converts between a Date and ISO 8601 text. Writing prints whole seconds in UTC; parsing checks
 * the fixed 19-character date and time, then moves one cursor over an optional fraction and a
 * required zone, and gives nothing unless the cursor ends exactly at the end of the text.
 */
#include "Platform/IsoDate.h"

#include <charconv>
#include <ctime>

namespace vantorel {
namespace {

bool readNumber(std::string_view text, size_t pos, size_t length, int& out) {
    if (pos + length > text.size()) return false;
    auto begin = text.data() + pos;
    // from_chars stops quietly at the first non-digit, so "1:" would read as 1; comparing `end`
    // rejects such short fields.
    auto [end, error] = std::from_chars(begin, begin + length, out);
    return error == std::errc() && end == begin + length;
}

}  // namespace

std::string isoDateString(Date date) {
    // Floor, not truncation: half a second before 1970 becomes 23:59:59, not 00:00:00.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(date);
    std::time_t t = std::chrono::system_clock::to_time_t(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buffer;
}

std::optional<Date> parseIsoDate(std::string_view text) {
    int year, month, day, hour, minute, second;
    // The length test comes first, as it makes the fixed indexes up to 16 valid.
    if (text.size() < 19 || text[4] != '-' || text[7] != '-' || (text[10] != 'T' && text[10] != ' ') ||
        text[13] != ':' || text[16] != ':')
        return std::nullopt;
    if (!readNumber(text, 0, 4, year) || !readNumber(text, 5, 2, month) || !readNumber(text, 8, 2, day) ||
        !readNumber(text, 11, 2, hour) || !readNumber(text, 14, 2, minute) || !readNumber(text, 17, 2, second))
        return std::nullopt;
    // Second 60 admits a leap second; the sum below carries it into the next minute.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) return std::nullopt;
    size_t pos = 19;
    long long nanos = 0;
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        long long scale = 100000000;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            // ".25" adds 200000000 and 50000000. After nine digits `scale` is 0, so further ones
            // are consumed without effect.
            nanos += (text[pos] - '0') * scale;
            scale /= 10;
            ++pos;
        }
    }
    int offsetSeconds = 0;
    if (pos < text.size() && text[pos] == 'Z') {
        ++pos;
    } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        int sign = text[pos] == '+' ? 1 : -1;
        int oh, om;
        if (!readNumber(text, pos + 1, 2, oh)) return std::nullopt;
        size_t minutePos = pos + 3;
        if (minutePos < text.size() && text[minutePos] == ':') ++minutePos;
        if (!readNumber(text, minutePos, 2, om)) return std::nullopt;
        offsetSeconds = sign * (oh * 3600 + om * 60);
        pos = minutePos + 2;
    } else {
        return std::nullopt;
    }
    if (pos != text.size()) return std::nullopt;
    using namespace std::chrono;
    const year_month_day ymd{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                             std::chrono::day{static_cast<unsigned>(day)}};
    // Catches days the month lacks, such as 30 February, which pass the range check above.
    if (!ymd.ok()) return std::nullopt;
    // The offset is subtracted to reach UTC: 12:00+02:00 is 10:00Z.
    auto tp = sys_days{ymd} + hours{hour} + minutes{minute} + seconds{second} - seconds{offsetSeconds};
    return time_point_cast<system_clock::duration>(tp + nanoseconds{nanos});
}

}  // namespace vantorel
