/*
 * Checks three independent text helpers: comparison that reads digit runs as numbers, parsing of
 * key=value lines, and finding a UUID at the end of a name.
 */
#include <gtest/gtest.h>

#include "Utilities/IniValues.h"
#include "Utilities/NumericOrder.h"
#include "Utilities/Uuid.h"

using namespace vantorel;

TEST(NumericOrder, DigitRunsCompareByValue) {
    // Leading zeros do not count, so "007" equals "7". The twenty nines exceed a 64-bit integer,
    // yet must still sort below the next power of ten.
    const struct {
        const char* a;
        const char* b;
        int order;
    } cases[] = {
        {"1.9.0", "1.10.0", -1}, {"chromium-999", "chromium-1000", -1},
        {"2.0.10", "2.0.10", 0}, {"007", "7", 0},
        {"1.2", "1.2.1", -1},    {"b", "a", 1},
        {"1.2a", "1.2b", -1},    {"99999999999999999999", "100000000000000000000", -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(compareNumerically(c.a, c.b), c.order) << c.a << " vs " << c.b;
        // Swapping the arguments must flip the sign, or sorting by this order would be
        // inconsistent.
        EXPECT_EQ(compareNumerically(c.b, c.a), -c.order) << c.b << " vs " << c.a;
        EXPECT_EQ(isNumericallyLower(c.a, c.b), c.order < 0);
    }
}

TEST(IniValues, ReadsTrimmedKeysAndValuesOfEveryLine) {
    // Lines end at CR LF, LF, a lone CR or U+2028 (the bytes e2 80 a8). Comments, empty keys and
    // lines without "=" give no entry, quotes are kept, and the later "key" wins.
    const auto values = iniValues(
        "[section]\r\n  path = /a/b \t\n#comment=1\n=empty\nno equals\nkey=first\rkey=second\n"
        "image.sysdir.1=system-images/x/\xe2\x80\xa8quoted=\"q\"");
    EXPECT_EQ(values,
              (std::map<std::string, std::string, std::less<>>{
                  {"path", "/a/b"}, {"key", "second"}, {"image.sysdir.1", "system-images/x/"}, {"quoted", "\"q\""}}));
    EXPECT_TRUE(iniValues("").empty());
}

TEST(Uuid, ASuffixIsTheLastThirtySixCharactersWhenTheyFormAUuid) {
    const std::string uuid = "0A1B2C3D-4e5f-6789-abcd-ef0123456789";
    EXPECT_EQ(uuidSuffix("var-folders-ab-T-" + uuid), uuid);
    EXPECT_EQ(uuidSuffix("tmp" + uuid), uuid);
    EXPECT_EQ(uuidSuffix(uuid), uuid);
    // The extra "x" shifts the last 36 characters by one, so the hyphens no longer fall in place.
    EXPECT_EQ(uuidSuffix("tmp-" + uuid + "x"), std::nullopt);
    EXPECT_EQ(uuidSuffix("tmp-scratch"), std::nullopt);
    EXPECT_EQ(uuidSuffix("tmp-0A1B2C3D_4e5f-6789-abcd-ef0123456789"), std::nullopt);
}
