/*
 * Pins down how SharedText behaves, keeping two notions apart: whether two texts use one buffer,
 * read through sharesWith() and data(), and whether they hold the same characters, read through
 * the comparison operators. Sharing comes from copying, assigning or being empty, while equality
 * depends on the characters alone. The later tests use the type as a container key, as a
 * std::string, as stream output and as JSON. The tests share no state, so their order does not
 * matter.
 */
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "Models/SharedText.h"

using namespace vantorel;

TEST(SharedText, CopiesShareTheCharactersWhileEqualTextsMadeApartDoNot) {
    const SharedText original(std::string("Rebuilt on next launch"));
    const SharedText copy = original;
    SharedText assigned;
    assigned = copy;
    EXPECT_TRUE(copy.sharesWith(original));
    EXPECT_TRUE(assigned.sharesWith(original));
    EXPECT_EQ(copy.data(), original.data());

    // Building again from the same characters makes a second buffer; nothing looks up an existing
    // one. So sharesWith() being false says nothing about inequality.
    const SharedText madeApart("Rebuilt on next launch");
    EXPECT_FALSE(madeApart.sharesWith(original));
    EXPECT_EQ(madeApart, original);
    EXPECT_NE(madeApart.data(), original.data());
}

TEST(SharedText, TakesOverAMovedStringWithoutCopyingIt) {
    // 200 characters are too long for the small-string buffer of the usual standard libraries, so
    // the move hands over the heap pointer. A short string would sit inside the object and its
    // address would change even without a fault.
    std::string text(200, 'x');
    const char* characters = text.data();
    const SharedText shared(std::move(text));
    EXPECT_EQ(shared.data(), characters);
    EXPECT_EQ(shared.size(), 200u);
}

TEST(SharedText, EmptyTextsOfEveryOriginAreAlikeAndEmpty) {
    // A default string_view has a null data pointer, so the last entry also covers null with
    // length 0.
    const SharedText texts[] = {SharedText(), SharedText(""), SharedText(std::string()),
                                SharedText(std::string_view())};
    for (const auto& text : texts) {
        EXPECT_TRUE(text.empty());
        EXPECT_EQ(text.size(), 0u);
        EXPECT_STREQ(text.c_str(), "");
        EXPECT_EQ(text, texts[0]);
        EXPECT_TRUE(text.sharesWith(texts[0]));
    }
}

TEST(SharedText, ComparesByContentWithEveryKindOfText) {
    struct Case {
        const char* left;
        const char* right;
    };
    const Case cases[] = {{"Cache", "Cache"}, {"Cache", "Caches"}, {"Logs", "Cache"}, {"", "a"}, {"b", ""}};
    for (const auto& c : cases) {
        const SharedText left(c.left);
        const std::string right(c.right);
        // std::string_view sets the expected order: "Cache" against "Caches" is less, being a
        // prefix, and "Logs" against "Cache" is greater.
        const auto expected = std::string_view(c.left) <=> std::string_view(c.right);
        const bool equal = expected == 0;
        SCOPED_TRACE(std::string(c.left) + " vs " + c.right);

        EXPECT_EQ(left == SharedText(right), equal);
        EXPECT_EQ(left == right, equal);
        EXPECT_EQ(right == left, equal);
        EXPECT_EQ(left == std::string_view(right), equal);
        EXPECT_EQ(left == c.right, equal);
        EXPECT_EQ(c.right == left, equal);
        EXPECT_EQ(left != right, !equal);

        EXPECT_EQ(left <=> SharedText(right), expected);
        EXPECT_EQ(left <=> right, expected);
        EXPECT_EQ(left <=> std::string_view(right), expected);
        EXPECT_EQ(left <=> c.right, expected);
        // The operands are swapped here, so the result must be true exactly when left is the
        // greater one.
        EXPECT_EQ(right<left, expected> 0);
    }
}

TEST(SharedText, ServesAsAKeyOfHashedAndOrderedContainers) {
    std::unordered_set<SharedText> hashed{SharedText("Logs"), SharedText("Cache")};
    EXPECT_FALSE(hashed.insert(SharedText(std::string("Logs"))).second);
    // The hash must follow the characters, not the buffer address, or the equal "Logs" above would
    // go in twice.
    EXPECT_EQ(std::hash<SharedText>{}(SharedText("Logs")), std::hash<std::string>{}(std::string("Logs")));

    std::map<SharedText, int> ordered{{"b", 2}, {"a", 1}};
    EXPECT_EQ(ordered.begin()->first, "a");
}

TEST(SharedText, StandsInWhereAStdStringIsRead) {
    const SharedText text("Safe to remove");
    const std::string& reference = text;
    // Equal addresses show that the conversion yields the held string itself; a returned value
    // would bind the reference to a temporary.
    EXPECT_EQ(&reference, &text.str());
    const std::string joined = text.str() + ".";
    EXPECT_EQ(joined, "Safe to remove.");
    EXPECT_EQ(text.view().substr(0, 4), "Safe");

    std::ostringstream out;
    out << text;
    EXPECT_EQ(out.str(), "Safe to remove");
}

TEST(SharedText, IsStoredAsAPlainJsonString) {
    for (const char* raw : {"", "Rebuilt on next launch", "Quote \" and \\ and ünïcode"}) {
        const SharedText text(raw);
        const nlohmann::json json = text;
        EXPECT_EQ(json, nlohmann::json(std::string(raw)));
        EXPECT_EQ(json.dump(), nlohmann::json(std::string(raw)).dump());
        EXPECT_EQ(json.get<SharedText>(), text);
    }
    // A JSON number is refused, not turned into the text "3".
    EXPECT_THROW(nlohmann::json(3).get<SharedText>(), nlohmann::json::type_error);
}
