#pragma once

#include <cctype>
#include <clocale>
#include <cstdlib>
#include <optional>
#include <string>

namespace vantorel::fixtures {

// Puts the whole process under a locale the way the application does:
// QCoreApplication calls setlocale(LC_ALL, "") on the environment, so this
// sets LC_ALL and does the same. Restores both when it goes.
class ScopedLocale {
public:
    explicit ScopedLocale(const char* name) {
        if (const char* value = std::getenv("LC_ALL")) previousVariable_ = value;
        previousLocale_ = std::setlocale(LC_ALL, nullptr);
        ::setenv("LC_ALL", name, 1);
        active_ = std::setlocale(LC_ALL, "") != nullptr;
    }
    ~ScopedLocale() {
        if (previousVariable_)
            ::setenv("LC_ALL", previousVariable_->c_str(), 1);
        else
            ::unsetenv("LC_ALL");
        std::setlocale(LC_ALL, previousLocale_.c_str());
    }
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;

    // False when the machine lacks the locale (Debian's locales-all provides it).
    bool active() const { return active_; }

private:
    std::optional<std::string> previousVariable_;
    std::string previousLocale_;
    bool active_ = false;
};

// Under this locale the C library's tolower('I') is 'I', not 'i'.
inline constexpr const char* turkishLocale = "tr_TR.UTF-8";

// True when the C library's case mapping of 'I' shows the Turkish rule, so a
// test under the locale really exercises it.
inline bool libraryFoldsCapitalIDifferently() {
    return std::tolower(static_cast<unsigned char>('I')) != 'i';
}

}  // namespace vantorel::fixtures
