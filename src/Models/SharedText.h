#pragma once

#include <compare>
#include <cstddef>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace vantorel {

// A text that never changes once made, shared by every copy: copying one is a
// reference-count increment, never a copy of its characters. Findings of one
// scan share a handful of explanatory texts among thousands of rows, and
// result lists are copied whole on every publication, so the texts are held
// once. The empty text holds nothing at all.
class SharedText {
public:
    SharedText() noexcept = default;
    SharedText(const std::string& text) : SharedText(std::string(text)) {}
    SharedText(std::string&& text)
        : text_(text.empty() ? nullptr : std::make_shared<const std::string>(std::move(text))) {}
    SharedText(std::string_view text) : SharedText(std::string(text)) {}
    SharedText(const char* text) : SharedText(std::string_view(text)) {}

    const std::string& str() const noexcept { return text_ ? *text_ : empty_; }
    operator const std::string&() const noexcept { return str(); }
    std::string_view view() const noexcept { return str(); }
    const char* c_str() const noexcept { return str().c_str(); }
    const char* data() const noexcept { return str().data(); }
    std::size_t size() const noexcept { return str().size(); }
    bool empty() const noexcept { return !text_; }

    // Whether both hold the very same characters in memory, not merely equal
    // ones. Empty texts hold nothing, so any two of them share.
    bool sharesWith(const SharedText& other) const noexcept { return text_ == other.text_; }

    friend bool operator==(const SharedText& a, const SharedText& b) noexcept {
        return a.sharesWith(b) || a.view() == b.view();
    }
    friend bool operator==(const SharedText& a, std::string_view b) noexcept { return a.view() == b; }
    friend bool operator==(const SharedText& a, const std::string& b) noexcept { return a.view() == b; }
    friend bool operator==(const SharedText& a, const char* b) noexcept { return a.view() == b; }

    friend std::strong_ordering operator<=>(const SharedText& a, const SharedText& b) noexcept {
        return a.view() <=> b.view();
    }
    friend std::strong_ordering operator<=>(const SharedText& a, std::string_view b) noexcept { return a.view() <=> b; }
    friend std::strong_ordering operator<=>(const SharedText& a, const std::string& b) noexcept {
        return a.view() <=> std::string_view(b);
    }
    friend std::strong_ordering operator<=>(const SharedText& a, const char* b) noexcept {
        return a.view() <=> std::string_view(b);
    }

private:
    static inline const std::string empty_;
    std::shared_ptr<const std::string> text_;
};

std::ostream& operator<<(std::ostream& out, const SharedText& text);

// Stored as a plain JSON string, exactly as a std::string is.
void to_json(nlohmann::json& json, const SharedText& text);
void from_json(const nlohmann::json& json, SharedText& text);

}  // namespace vantorel

// Equal texts hash alike, and alike with the std::string of the same text.
template <>
struct std::hash<vantorel::SharedText> {
    std::size_t operator()(const vantorel::SharedText& text) const noexcept {
        return std::hash<std::string_view>{}(text.view());
    }
};
