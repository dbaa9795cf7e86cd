#include "Models/PathText.h"

#include <iomanip>
#include <ostream>

namespace vantorel {
namespace {

// Texts that differ name different paths unless a doubled separator, which
// the parts do not see, lets two spellings name one.
bool mayNameOnePath(std::string_view a, std::string_view b) {
    return a.find("//") != std::string_view::npos || b.find("//") != std::string_view::npos;
}

const std::filesystem::path& emptyPath() {
    static const std::filesystem::path none;
    return none;
}

}  // namespace

PathText::PathText(std::filesystem::path path) {
    if (!path.empty()) parsed_.store(new std::filesystem::path(std::move(path)), std::memory_order_release);
}

PathText::PathText(const PathText& other) {
    // A parsed path is copied parsed, as a std::filesystem::path would be.
    if (const auto* parsed = other.parsed_.load(std::memory_order_acquire))
        parsed_.store(new std::filesystem::path(*parsed), std::memory_order_relaxed);
    else
        text_ = other.text_;
}

PathText::PathText(PathText&& other) noexcept
    : text_(std::move(other.text_)), parsed_(other.parsed_.exchange(nullptr, std::memory_order_acq_rel)) {}

PathText& PathText::operator=(const PathText& other) {
    if (this != &other) *this = PathText(other);
    return *this;
}

PathText& PathText::operator=(PathText&& other) noexcept {
    if (this == &other) return *this;
    text_ = std::move(other.text_);
    delete parsed_.exchange(other.parsed_.exchange(nullptr, std::memory_order_acq_rel), std::memory_order_acq_rel);
    return *this;
}

PathText::~PathText() {
    delete parsed_.load(std::memory_order_relaxed);
}

const std::filesystem::path& PathText::path() const {
    if (const auto* parsed = parsed_.load(std::memory_order_acquire)) return *parsed;
    if (text_.empty()) return emptyPath();
    // Threads that ask at once each parse; the first to finish is kept.
    const auto* made = new std::filesystem::path(text_);
    const std::filesystem::path* expected = nullptr;
    if (parsed_.compare_exchange_strong(expected, made, std::memory_order_acq_rel)) return *made;
    delete made;
    return *expected;
}

const std::string& PathText::native() const noexcept {
    if (!text_.empty()) return text_;
    if (const auto* parsed = parsed_.load(std::memory_order_acquire)) return parsed->native();
    return text_;
}

namespace {

// Equal texts are one path; different texts are parsed, `other` giving the
// second path, only when a doubled separator may make them one.
template <typename Other>
bool sameParts(const PathText& a, std::string_view b, Other&& other) {
    if (b.compare(a.native()) == 0) return true;
    return mayNameOnePath(a.native(), b) && a.path() == other();
}

}  // namespace

bool operator==(const PathText& a, const PathText& b) {
    return sameParts(a, b.native(), [&]() -> const std::filesystem::path& { return b.path(); });
}

bool operator==(const PathText& a, const std::filesystem::path& b) {
    return sameParts(a, b.native(), [&]() -> const std::filesystem::path& { return b; });
}

bool operator==(const PathText& a, const std::string& b) {
    return sameParts(a, b, [&] { return std::filesystem::path(b); });
}

bool operator==(const PathText& a, const char* b) {
    return sameParts(a, b, [&] { return std::filesystem::path(b); });
}

std::strong_ordering operator<=>(const PathText& a, const PathText& b) {
    if (a.native() == b.native()) return std::strong_ordering::equal;
    return a.path().compare(b.path()) <=> 0;
}

std::ostream& operator<<(std::ostream& out, const PathText& path) {
    return out << std::quoted(path.native());
}

}  // namespace vantorel
