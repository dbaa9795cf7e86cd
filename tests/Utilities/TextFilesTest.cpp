/*
 * Checks how UTF-8 is measured, validated and repaired, all by one rule for what counts as a
 * well-formed sequence.
 */
#include <gtest/gtest.h>

#include <string>

#include "Utilities/TextFiles.h"

namespace vantorel {
namespace {

struct Utf8Case {
    const char* name;
    std::string bytes;
    std::size_t length;  // of the sequence at the start
};

TEST(Utf8SequenceLength, AcceptsOnlyWellFormedSequences) {
    // A length of 0 means empty or malformed. C0 AF would spell "/" in two bytes, ED A0 80 would
    // be the surrogate U+D800, and F4 90 80 80 would be U+110000, one past the last code point.
    const Utf8Case cases[] = {
        {"empty", "", 0},
        {"ascii", "a\xC3\xA9", 1},
        {"two bytes", "\xC3\xA9!", 2},
        {"three bytes", "\xE2\x80\x9C", 3},
        {"four bytes", "\xF0\x9F\x98\x80", 4},
        {"highest code point", "\xF4\x8F\xBF\xBF", 4},
        {"overlong two", "\xC0\xAF", 0},
        {"overlong three", "\xE0\x80\xAF", 0},
        {"overlong four", "\xF0\x80\x80\xAF", 0},
        {"surrogate", "\xED\xA0\x80", 0},
        {"past the last code point", "\xF4\x90\x80\x80", 0},
        {"lone continuation", "\x80", 0},
        {"cut short", "\xE2\x80", 0},
        {"broken continuation", "\xE2\x28\xA1", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(utf8SequenceLength(c.bytes), c.length) << c.name;
}

TEST(Utf8SequenceLength, ValidityAndReplacementFollowTheSameRule) {
    EXPECT_TRUE(isValidUtf8("caf\xC3\xA9 \xF0\x9F\x98\x80"));
    EXPECT_FALSE(isValidUtf8("caf\xED\xA0\x80"));
    // The invalid bytes C0 and AF each become their own U+FFFD (EF BF BD). The literal is split
    // because "b" would otherwise be read as part of the hex escape.
    EXPECT_EQ(withInvalidUtf8Replaced("a\xC0\xAF"
                                      "b"),
              "a\xEF\xBF\xBD\xEF\xBF\xBD"
              "b");
}

}  // namespace
}  // namespace vantorel
