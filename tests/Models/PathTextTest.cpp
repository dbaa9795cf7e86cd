/*
 * Checks a path type that holds either plain text or a parsed std::filesystem path, with fs::path
 * itself as the yardstick. Comparison, ordering and hashing run over pairs from one shared table
 * of spellings and must agree with what fs::path gives. The other tests follow the moment of
 * parsing: path() parses the text and keeps the result, copies and moves carry the parsed state
 * along, and threads asking at once get one object. Stream output is compared with that of
 * fs::path.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Models/PathText.h"

using namespace vantorel;
namespace fs = std::filesystem;

namespace {

// Spellings that name one path part by part, others that differ only in a
// way the parts see, and plain differences.
const char* const spellings[] = {
    "",
    "/",
    "//",
    "/home/ada/.cache",
    "/home/ada/.cache/",
    "/home//ada/.cache",
    "//home/ada/.cache",
    "/home/ada//.cache//",
    "/home/ada/./.cache",
    "/home/ada/.cache/.",
    "home/ada/.cache",
    "/home/ada/.cach",
    "/home/ada/.cache-1",
    "/home/ada-1/.cache",
    "/home/ada/.cache/x",
};

}  // namespace

// The 15 spellings give 225 ordered pairs, so each pair is tried in both directions and each
// spelling against itself.
TEST(PathText, ComparesAndHashesAsTheParsedPathDoesForEveryPairOfSpellings) {
    for (const char* left : spellings) {
        for (const char* right : spellings) {
            const fs::path a(left);
            const fs::path b(right);
            const PathText text(std::string{left});
            const PathText other(std::string{right});
            SCOPED_TRACE(std::string(left) + " | " + right);
            EXPECT_EQ(text == other, a == b);
            EXPECT_EQ(text == b, a == b);
            EXPECT_EQ(b == text, a == b);
            EXPECT_EQ(text == std::string(right), a == b);
            EXPECT_EQ(text == right, a == b);
            EXPECT_EQ((text <=> other) == 0, a.compare(b) == 0);
            // Order goes part by part, not by characters. As plain text "/home/ada-1/.cache" sorts
            // before "/home/ada/.cache", since '-' comes before '/', but as parts "ada" comes
            // before "ada-1".
            EXPECT_EQ(text < other, a.compare(b) < 0);
            // "/home//ada/.cache" equals "/home/ada/.cache", so the two must hash alike; a hash of
            // the raw text would lose one of them in an unordered container.
            EXPECT_EQ(std::hash<PathText>{}(text), fs::hash_value(a));
        }
    }
}

TEST(PathText, KeepsTheTextUntilThePathIsAskedForAndThenParsesOnce) {
    const PathText text(std::string("/home/ada/Library/Caches/com.example.app/Cache Data"));
    EXPECT_FALSE(text.isParsed());
    EXPECT_EQ(text.native(), "/home/ada/Library/Caches/com.example.app/Cache Data");
    EXPECT_STREQ(text.c_str(), "/home/ada/Library/Caches/com.example.app/Cache Data");
    EXPECT_TRUE(text.is_absolute());
    EXPECT_TRUE(text == PathText("/home/ada/Library/Caches/com.example.app/Cache Data"));
    EXPECT_FALSE(text == PathText("/home/ada/Library/Caches/com.example.app/Cache"));
    // Reading the text, testing for an absolute path and comparing must all work without a parse.
    EXPECT_FALSE(text.isParsed());

    const fs::path& parsed = text.path();
    EXPECT_TRUE(text.isParsed());
    EXPECT_EQ(&text.path(), &parsed);
    EXPECT_EQ(parsed, fs::path("/home/ada/Library/Caches/com.example.app/Cache Data"));
    // The seven parts are the root "/", home, ada, Library, Caches, com.example.app and "Cache
    // Data".
    EXPECT_EQ(std::distance(parsed.begin(), parsed.end()), 7);
    EXPECT_EQ(text.filename(), "Cache Data");
    EXPECT_EQ(text.parent_path(), "/home/ada/Library/Caches/com.example.app");
    EXPECT_EQ(text / "x", fs::path("/home/ada/Library/Caches/com.example.app/Cache Data/x"));
    EXPECT_EQ(text.native(), parsed.native());
}

TEST(PathText, APathGivenParsedStaysParsedThroughCopiesAndMoves) {
    PathText given(fs::path("/srv/data/../logs"));
    EXPECT_TRUE(given.isParsed());
    EXPECT_EQ(given.native(), "/srv/data/../logs");
    EXPECT_EQ(given.lexically_normal(), "/srv/logs");

    const PathText copy = given;
    EXPECT_TRUE(copy.isParsed());
    // A copy has a parsed path of its own, whereas the moves below hand over the same object, so a
    // pointer taken before a move still matches afterwards.
    EXPECT_NE(&copy.path(), &given.path());
    EXPECT_EQ(copy, given);

    PathText assigned("/elsewhere");
    assigned = copy;
    EXPECT_TRUE(assigned.isParsed());
    EXPECT_EQ(assigned.native(), "/srv/data/../logs");

    const fs::path* held = &given.path();
    PathText moved = std::move(given);
    EXPECT_EQ(&moved.path(), held);
    PathText movedInto("/x");
    movedInto = std::move(moved);
    EXPECT_EQ(&movedInto.path(), held);
    EXPECT_EQ(movedInto.native(), "/srv/data/../logs");
}

TEST(PathText, TextCopiesStayUnparsedAndEmptyPathsOfEveryOriginAreAlike) {
    const PathText text("relative/part");
    const PathText copy = text;
    EXPECT_FALSE(copy.isParsed());
    EXPECT_FALSE(copy.is_absolute());
    EXPECT_EQ(copy.native(), "relative/part");

    const PathText empties[] = {PathText(), PathText(""), PathText(std::string()), PathText(fs::path())};
    for (const auto& empty : empties) {
        EXPECT_TRUE(empty.empty());
        EXPECT_EQ(empty, empties[0]);
        EXPECT_TRUE(empty.path().empty());
        EXPECT_EQ(empty.native(), "");
    }
}

TEST(PathText, ThreadsAskingAtOnceAllGetTheOnePathKept) {
    for (int round = 0; round < 20; ++round) {
        // Each round needs a fresh, unparsed text, because threads can only compete for the first
        // parse.
        const PathText text(std::string("/home/ada/Code/project-") + std::to_string(round) + "/node_modules");
        std::vector<const fs::path*> seen(6, nullptr);
        std::vector<std::thread> threads;
        // The index is captured by value since the loop goes on changing it, and each thread
        // writes a slot of its own, so the vector needs no lock.
        for (std::size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&, i] { seen[i] = &text.path(); });
        for (auto& thread : threads) thread.join();
        for (const auto* path : seen) EXPECT_EQ(path, &text.path());
        EXPECT_EQ(text.path().native(), text.native());
    }
}

TEST(PathText, WritesItselfQuotedAsAParsedPathDoes) {
    for (const char* spelling : {"/home/ada", "/with \"quotes\"/x", ""}) {
        std::ostringstream text;
        std::ostringstream parsed;
        text << PathText(spelling);
        parsed << fs::path(spelling);
        EXPECT_EQ(text.str(), parsed.str());
    }
}
