#include <gtest/gtest.h>

#include <functional>

#include "Services/Safety/DeletionSafetyPolicy.h"
#include "Services/Safety/ProtectedLocations.h"
#include "support/ScopedLocale.h"
#include "support/TempHome.h"

using namespace vantorel;
using Decision = DeletionSafetyPolicy::DeletionSafetyDecision;

// The rules that ignore letter case must give the same answers whatever
// locale the application runs under: a capital I is where a Turkish locale's
// case mapping differs from ASCII.
TEST(LetterCaseRules, HoldUnderATurkishLocale) {
    fixtures::TempHome home;
    const auto at = [&](const std::string& relative) { return home.homePath() + "/" + relative; };
    const auto decision = [&](const std::string& relative) {
        // The path is copied into the inner lambda because relative is gone by the time the table
        // is run.
        return [path = at(relative)] { return DeletionSafetyPolicy::evaluate(path); };
    };
    struct Case {
        const char* what;
        std::function<Decision()> actual;
        Decision expected;
    };
    const Case cases[] = {
        {"input-method container in capitals",
         decision("Library/Containers/com.example.INPUTMETHOD.x/Data/Library/Caches"), Decision::protected_},
        {"input-method container in mixed case",
         decision("Library/Containers/com.apple.InputMethod.Kotoeri/Data/Library/Caches"), Decision::protected_},
        {"system cache folder prefix in capitals", decision("Library/Caches/COM.APPLE.FINDER"), Decision::protected_},
        {"account cache folder fragment in capitals", decision("Library/Caches/MyICLOUDHelper"), Decision::protected_},
        {"ordinary cache folder", decision("Library/Caches/com.example.app/data"), Decision::allowed},
    };

    fixtures::ScopedLocale turkish(fixtures::turkishLocale);
    ASSERT_TRUE(turkish.active()) << fixtures::turkishLocale << " is not installed (locales-all)";
    ASSERT_TRUE(fixtures::libraryFoldsCapitalIDifferently());

    for (const auto& c : cases) EXPECT_EQ(c.actual(), c.expected) << c.what;
    EXPECT_TRUE(ProtectedLocations::contains("/Users/a/LIBRARY/MAIL/x", "/Users/a"));
    // Here the home prefix differs in case as well, so the comparison has to ignore case along the
    // whole path, not just below the home.
    EXPECT_TRUE(ProtectedLocations::contains("/USERS/A/LIBRARY/CACHES/COM.APPLE.MUSIC/x", "/Users/a"));
}
