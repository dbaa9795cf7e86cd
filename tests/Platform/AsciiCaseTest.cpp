#include <gtest/gtest.h>

#include "Platform/AsciiCase.h"
#include "support/ScopedLocale.h"

using namespace vantorel;

TEST(AsciiCase, FoldsOnlyAsciiLettersWhateverTheLocale) {
    fixtures::ScopedLocale turkish(fixtures::turkishLocale);
    // Without the locale the checks below would pass and prove nothing, so a machine lacking it
    // fails here.
    ASSERT_TRUE(turkish.active()) << fixtures::turkishLocale << " is not installed (locales-all)";
    ASSERT_TRUE(fixtures::libraryFoldsCapitalIDifferently());

    const std::pair<const char*, const char*> lowered[] = {
        {"COM.APPLE.InputMethod.Kotoeri", "com.apple.inputmethod.kotoeri"},
        {"DerivedData", "deriveddata"},
        {"already-lower_1.2", "already-lower_1.2"},
        {"\xC4\xB0stanbul IZMIR", "\xC4\xB0stanbul izmir"},  // a UTF-8 capital dotted I stays as it is
        {"", ""},
    };
    for (const auto& [text, expected] : lowered) EXPECT_EQ(lowercased(text), expected) << text;

    struct Pair {
        const char* a;
        const char* b;
        bool equal;
    };
    // "[" and "{" differ by 0x20, just as "A" and "a" do, so folding by flipping that bit without
    // a letter check would wrongly call them equal.
    const Pair pairs[] = {
        {".APP", ".app", true}, {"ItemID", "itemid", true}, {"IPA", "ipa", true},
        {"app", "apps", false}, {"[", "{", false},          {"@", "`", false},
    };
    for (const auto& p : pairs) EXPECT_EQ(equalIgnoringCase(p.a, p.b), p.equal) << p.a << " / " << p.b;
    EXPECT_EQ(asciiUpper('i'), 'I');
}
