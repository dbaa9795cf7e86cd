/*
 * Sends property list values through the binary and XML writers and back through the one parser
 * that reads both, then tries input that has no form or makes no sense. Failure shows as an empty
 * optional, from the writers as well as the readers.
 */
#include <gtest/gtest.h>

#include "Platform/PropertyList.h"

using namespace vantorel;

TEST(PropertyList, EveryTypeSurvivesBothFormats) {
    // The values sit where a lossy format would show: a non-ASCII letter, 1 << 40, which needs
    // more than 32 bits, and data holding a zero byte and 255.
    const PlistValue value = PlistValue::Storage(PlistValue::Dictionary{
        {"text", "héllo"},
        {"negative", PlistValue::Storage(std::int64_t{-2})},
        {"large", PlistValue::Storage(std::int64_t{1} << 40)},
        {"real", PlistValue::Storage(2.5)},
        {"flag", PlistValue::Storage(true)},
        {"data", PlistValue::Storage(PlistValue::Data{0, 1, 255})},
        {"date", PlistValue::Storage(Date{std::chrono::seconds{1'000'000'000}})},
        {"list", PlistValue::Storage(PlistValue::Array{"a", PlistValue::Storage(PlistValue::Dictionary{})})},
    });
    const auto binary = PropertyList::binary(value);
    ASSERT_TRUE(binary);
    EXPECT_EQ(PropertyList::parse(*binary), value);
    const auto xml = PropertyList::xml(value);
    ASSERT_TRUE(xml);
    EXPECT_EQ(PropertyList::parse(*xml), value);

    // Keyed-archive references survive the binary format.
    const PlistValue reference = PlistValue::Storage(PlistValue::Array{PlistValue::Storage(PlistValue::Uid{7})});
    EXPECT_EQ(PropertyList::parse(*PropertyList::binary(reference)), reference);

    // A null has no form in either format; nothing parses from rubbish.
    EXPECT_EQ(PropertyList::xml(PlistValue::Storage(PlistValue::Array{PlistValue{}})), std::nullopt);
    EXPECT_EQ(PropertyList::parse(""), std::nullopt);
    EXPECT_EQ(PropertyList::parse("garbage"), std::nullopt);
    EXPECT_EQ(PropertyList::read("/nonexistent/file.plist"), std::nullopt);
}
