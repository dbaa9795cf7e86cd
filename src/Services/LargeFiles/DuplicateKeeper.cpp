/*
 * Picks one row out of a set by giving each row a sort key and keeping the smallest. The key
 * holds, in order, a rank for the folder, a rank for the file name, the path depth and the id, so
 * a later part decides only when the earlier ones tie. The name rank comes from regular
 * expressions built from a table of templates on first use and shared by later calls. Templates
 * and names are both brought to composed Unicode form before they meet, since a match would
 * otherwise depend on how accents are stored.
 */
#include "Services/LargeFiles/DuplicateKeeper.h"

#include <memory>
#include <tuple>
#include <unicode/normalizer2.h>
#include <unicode/regex.h>
#include <unicode/unistr.h>

#include "Platform/AsciiCase.h"

namespace vantorel::DuplicateKeeper {

namespace {

// Entries must be lower case, because the path is lowered before the search. The slashes on both
// sides make "/tmp/" miss a folder such as "/tmpfiles/" and a file that is itself named "tmp".
constexpr std::string_view disposableFolders[] = {"/caches/", "/.cache/", "/tmp/"};

// The names the file manager gives to copies, without and with a copy
// number, in each of its languages, plus the numbered form of other tools.
const std::vector<std::string_view> templates{
    "{name} copy",      "{name} copy {n}",      "نسخة من {name}",      "نسخة {n} من {name}",
    "{name} (còpia)",   "{name} (còpia {n})",   "{name} (kopie)",      "{name} (kopie {n})",
    "{name}-kopi",      "{name}-kopi {n}",      "{name} Kopie",        "{name} Kopie {n}",
    "{name} αντίγραφο", "{name} αντίγραφο {n}", "{name} copia",        "{name} copia {n}",
    "Copia de {name}",  "Copia de {name} {n}",  "{name} kopio",        "{name} kopio {n}",
    "{name} copie",     "{name} copie {n}",     "עותק של {name}",      "עותק {n} של {name}",
    "{name} कॉपी",      "{name} कॉपी {n}",      "{name} kopija",       "{name} kopija {n}",
    "{name} másolat",   "{name} másolat {n}",   "Salinan {name}",      "Salinan {name} {n}",
    "{name}のコピー",   "{name}のコピー{n}",    "{name} 복사본",       "{name} 복사본 {n}",
    "salinan {name}",   "salinan {n} {name}",   "{name} kopie",        "{name} kopie {n}",
    "{name}-kopia",     "{name}-kopia {n}",     "{name} - cópia",      "{name} - cópia {n}",
    "{name} - copie",   "{name} - copie {n}",   "{name}\u00A0— копия", "{name}\u00A0— копия {n}",
    "{name} - kópia",   "{name} - kópia {n}",   "{name} (kopia)",      "{name} (kopia {n})",
    "{name} สำเนา",     "{name} สำเนา {n}",     "{name} kopyası",      "{name} kopyası {n}",
    "{name} копія",     "{name} копія {n}",     "Bản sao {name}",      "Bản sao {name} {n}",
    "{name}_副本",      "{name}_副本{n}",       "{name}副本",          "{name}副本{n}",
    "{name}拷貝",       "{name}拷貝{n}",        "{name} ({n})",
};

// If ICU reports an error the text comes back as decoded, not composed, so callers get a usable
// string either way.
icu::UnicodeString composed(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    const auto* nfc = icu::Normalizer2::getNFCInstance(status);
    auto source = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    if (U_FAILURE(status)) return source;
    auto result = nfc->normalize(source, status);
    return U_SUCCESS(status) ? result : source;
}

// Working byte by byte is sound for UTF-8: the listed characters are all ASCII, and no byte of a
// multi-byte character falls in that range.
std::string escapedLiteral(std::string_view piece) {
    static constexpr std::string_view metacharacters = "\\^$.|?*+()[]{}-#&~/";
    std::string escaped;
    for (const char c : piece) {
        if (metacharacters.find(c) != std::string_view::npos) escaped += '\\';
        escaped += c;
    }
    return escaped;
}

// Gives one piece more than there are separators, keeping empty ones: "{name} copy" split at
// "{name}" yields "" and " copy". The separator must not be empty, or the search would never
// advance.
std::vector<std::string> split(std::string_view text, std::string_view separator) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (true) {
        const auto found = text.find(separator, start);
        pieces.emplace_back(text.substr(start, found == std::string_view::npos ? found : found - start));
        if (found == std::string_view::npos) return pieces;
        start = found + separator.size();
    }
}

// "{name} copy {n}" becomes ^.+ copy \d+$, matched without regard to case.
std::unique_ptr<icu::RegexPattern> compiled(std::string_view templateText) {
    std::string normalized;
    composed(templateText).toUTF8String(normalized);
    std::string expression = "^";
    // A wildcard goes before every piece but the first, so each one stands exactly where a
    // placeholder was. For "{name} ({n})" the pieces are "" and " ({n})", the second splits into "
    // (" and ")", and the result is ^.+ \(\d+\)$.
    const auto names = split(normalized, "{name}");
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) expression += ".+";
        const auto numbers = split(names[i], "{n}");
        for (std::size_t j = 0; j < numbers.size(); ++j) {
            if (j > 0) expression += "\\d+";
            expression += escapedLiteral(numbers[j]);
        }
    }
    expression += "$";
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError{};
    std::unique_ptr<icu::RegexPattern> pattern(icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(expression),
                                                                          UREGEX_CASE_INSENSITIVE, parseError, status));
    // A null result makes the caller leave this template out; the other templates still work.
    if (U_FAILURE(status)) return nullptr;
    return pattern;
}

// Built once; a pattern is only read afterwards, and each match makes its
// own matcher, so any thread may use them.
const std::vector<std::unique_ptr<icu::RegexPattern>>& copyNamePatterns() {
    static const auto patterns = [] {
        std::vector<std::unique_ptr<icu::RegexPattern>> built;
        for (const auto templateText : templates)
            if (auto pattern = compiled(templateText)) built.push_back(std::move(pattern));
        return built;
    }();
    return patterns;
}

std::string stemOf(const std::filesystem::path& path) {
    return path.filename().stem().string();
}

// Empty parts are skipped, so leading, doubled or trailing slashes add nothing: "/a//b/" has depth
// 2.
int depthOf(std::string_view id) {
    int depth = 0;
    for (const auto& part : split(id, "/"))
        if (!part.empty()) ++depth;
    return depth;
}

// The part of a path its place is judged by: below the home (given without
// a trailing slash), with its leading slash, for a path inside it; the whole
// path otherwise.
std::string_view placeOf(std::string_view path, std::string_view home) {
    // The slash check keeps home "/home/al" from claiming "/home/alan/x". An empty home or "/"
    // strips nothing.
    if (home.size() > 1 && path.size() > home.size() && path.starts_with(home) && path[home.size()] == '/')
        path.remove_prefix(home.size());
    return path;
}

std::tuple<int, int, int, std::string_view> sortKey(const LargeFile& file, std::string_view home) {
    // With home "/home/u", "/home/u/docs/a copy.pdf" starts (0, 1, 4) and
    // "/home/u/Downloads/a.pdf" starts (1, 0, 4), so the first wins despite its name. The last
    // element is a view into the row's id, so the key must not outlive the row.
    return {locationRank(placeOf(file.id, home)), copyNameRank(stemOf(file.path)), depthOf(file.id), file.id};
}

}  // namespace

int locationRank(std::string_view path) {
    const std::string lower = lowercased(path);
    for (const auto fragment : disposableFolders)
        if (lower.find(fragment) != std::string::npos) return 2;
    // Reached only when no disposable folder matched, so "/Downloads/tmp/a.iso" ranks 2, not 1.
    if (lower.find("/downloads/") != std::string::npos || lower.find("/desktop/") != std::string::npos) return 1;
    return 0;
}

int copyNameRank(std::string_view name) {
    const auto subject = composed(name);
    for (const auto& pattern : copyNamePatterns()) {
        UErrorCode status = U_ZERO_ERROR;
        // The matcher refers to the subject without copying it, so the subject has to stay alive
        // and unchanged while matching.
        std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(subject, status));
        // The status is tested again because matching itself can fail; such a pattern counts as no
        // match and the next one is tried.
        if (U_SUCCESS(status) && matcher->matches(status) && U_SUCCESS(status)) return 1;
    }
    return 0;
}

std::optional<std::string> suggestedKeeperID(const std::vector<LargeFile>& files, const std::filesystem::path& home) {
    if (files.empty()) return std::nullopt;
    // Trailing slashes are trimmed because placeOf expects the slash right after the home's text;
    // a lone "/" stays.
    std::string_view homeText = home.native();
    while (homeText.size() > 1 && homeText.back() == '/') homeText.remove_suffix(1);
    const LargeFile* candidate = &files.front();
    auto candidateKey = sortKey(*candidate, homeText);
    for (std::size_t i = 1; i < files.size(); ++i) {
        auto key = sortKey(files[i], homeText);
        // Being strict, the comparison leaves the earlier row in place when two keys are equal.
        if (key < candidateKey) {
            candidate = &files[i];
            candidateKey = key;
        }
    }
    return candidate->id;
}

const std::vector<std::string_view>& copyNameTemplates() {
    return templates;
}

// Builds the patterns if no call has done so yet; a count below the number of templates means some
// did not compile.
std::size_t compiledCopyNamePatternCount() {
    return copyNamePatterns().size();
}

}  // namespace vantorel::DuplicateKeeper
