#pragma once

#include <atomic>
#include <compare>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>

namespace vantorel {

// A path kept as its text until something needs its parts. A
// std::filesystem::path splits itself into its components as it is made,
// one allocation each: several hundred bytes for a path a few folders deep.
// Rows read back from a file hold tens of thousands of paths that are mostly
// shown or matched as text, so they are kept as text and parsed the first
// time a caller asks for the path itself; the parsed path is kept from then
// on. A path given already parsed is kept as it is, so rows a scan makes
// cost no parsing later. Reading from several threads at once is safe, as
// for any const value.
class PathText {
public:
    PathText() noexcept = default;
    PathText(std::filesystem::path path);
    PathText(std::string text) noexcept : text_(std::move(text)) {}
    PathText(std::string_view text) : text_(text) {}
    PathText(const char* text) : text_(text) {}

    PathText(const PathText& other);
    PathText(PathText&& other) noexcept;
    PathText& operator=(const PathText& other);
    PathText& operator=(PathText&& other) noexcept;
    ~PathText();

    // The parsed path, made on the first call.
    const std::filesystem::path& path() const;
    operator const std::filesystem::path&() const { return path(); }

    // The text, exactly as given; never parses.
    const std::string& native() const noexcept;
    const std::string& string() const noexcept { return native(); }
    const char* c_str() const noexcept { return native().c_str(); }
    bool empty() const noexcept { return native().empty(); }

    std::filesystem::path filename() const { return path().filename(); }
    std::filesystem::path parent_path() const { return path().parent_path(); }
    std::filesystem::path lexically_normal() const { return path().lexically_normal(); }
    bool is_absolute() const noexcept { return native().starts_with('/'); }
    std::filesystem::path::iterator begin() const { return path().begin(); }
    std::filesystem::path::iterator end() const { return path().end(); }

    // Whether the path has been parsed; for the tests of this type.
    bool isParsed() const noexcept { return parsed_.load(std::memory_order_acquire) != nullptr; }

    // Equal as std::filesystem::path compares: part by part, so "a//b"
    // equals "a/b". Equal texts are equal without parsing, and so are texts
    // that differ without either holding a doubled separator.
    friend bool operator==(const PathText& a, const PathText& b);
    friend bool operator==(const PathText& a, const std::filesystem::path& b);
    friend bool operator==(const PathText& a, const std::string& b);
    friend bool operator==(const PathText& a, const char* b);
    // Ordered as std::filesystem::path orders.
    friend std::strong_ordering operator<=>(const PathText& a, const PathText& b);

    friend std::filesystem::path operator/(const PathText& a, const std::filesystem::path& b) { return a.path() / b; }

private:
    // Empty while the path is parsed from the start (the parsed path holds
    // the text); kept beside a path parsed later, which readers on other
    // threads may be reading.
    std::string text_;
    mutable std::atomic<const std::filesystem::path*> parsed_{nullptr};
};

// Written as std::filesystem::path writes itself: quoted.
std::ostream& operator<<(std::ostream& out, const PathText& path);

}  // namespace vantorel

// Hashed as the parsed path is.
template <>
struct std::hash<vantorel::PathText> {
    std::size_t operator()(const vantorel::PathText& path) const noexcept {
        return std::filesystem::hash_value(path.path());
    }
};
