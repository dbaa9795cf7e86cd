/*
 * Checks how a command line is divided into a request and the leading arguments that remain
 * ordinary launch arguments. One table holds lines that parse, the other holds lines that must
 * come back as Malformed. The known intents are passed in by the caller, both to parse and to the
 * usage text.
 */
#include <gtest/gtest.h>

#include "App/Launch/LaunchRequest.h"

namespace vantorel::LaunchRequest {
namespace {

// The usage check at the end expects the names in this order.
const std::vector<std::string> intents{"scan-for-junk", "clean-safe-junk", "uninstall-app"};

TEST(LaunchRequest, ReadsIntentsAndUninstallRequests) {
    struct Case {
        std::vector<std::string> arguments;
        Request request;
        // Counts the program name and what stands before the first request option: "Vantorel -key
        // YES --intent clean-safe-junk" gives 3. A line without a request counts in full, as the
        // second case does with 4.
        std::size_t launchArgumentCount;
    };
    // After "--uninstall --" the rest is taken as paths, even "-dash.app" and "--intent", and an
    // empty rest is still an Uninstall request. A "--" that comes first has the opposite effect:
    // the "--intent" behind it is an ordinary argument and no request results.
    const Case cases[] = {
        {{"Vantorel"}, std::monostate{}, 1},
        {{"Vantorel", "/Applications/A.app", "-key", "value"}, std::monostate{}, 4},
        {{"Vantorel", "--intent", "scan-for-junk"}, Intent{"scan-for-junk", std::nullopt}, 1},
        {{"Vantorel", "-key", "YES", "--intent", "clean-safe-junk"}, Intent{"clean-safe-junk", std::nullopt}, 3},
        {{"Vantorel", "--app", "Notes", "--intent", "uninstall-app"}, Intent{"uninstall-app", "Notes"}, 1},
        {{"Vantorel", "--intent", "uninstall-app", "--app", "/Apps/My \"Quoted\" App.app"},
         Intent{"uninstall-app", "/Apps/My \"Quoted\" App.app"},
         1},
        {{"Vantorel", "--uninstall", "--", "/a b/C.app", "-dash.app", "--intent"},
         Uninstall{{"/a b/C.app", "-dash.app", "--intent"}},
         1},
        {{"Vantorel", "--uninstall", "--"}, Uninstall{{}}, 1},
        {{"Vantorel", "--", "--intent", "x"}, std::monostate{}, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.size());
        const auto parsed = parse(c.arguments, intents);
        EXPECT_EQ(parsed.request, c.request);
        EXPECT_EQ(parsed.launchArgumentCount, c.launchArgumentCount);
    }
}

TEST(LaunchRequest, RefusesWhatItCannotRun) {
    // The lines cover an unknown intent, an intent option without a name, uninstall-app without an
    // app to remove, an app given to an intent that takes none, a second intent, and a stray
    // trailing word.
    const std::vector<std::vector<std::string>> refused{
        {"Vantorel", "--intent", "format-disk"},
        {"Vantorel", "--intent"},
        {"Vantorel", "--intent", "uninstall-app"},
        {"Vantorel", "--intent", "uninstall-app", "--app", ""},
        {"Vantorel", "--intent", "scan-for-junk", "--app", "Notes"},
        {"Vantorel", "--intent", "scan-for-junk", "--intent", "clean-safe-junk"},
        {"Vantorel", "--intent", "scan-for-junk", "extra"},
    };
    for (const auto& arguments : refused) {
        const auto parsed = parse(arguments, intents);
        ASSERT_TRUE(std::holds_alternative<Malformed>(parsed.request)) << arguments.back();
    }
    const auto text = usage("unknown intent \"format-disk\"", intents);
    // Searching backwards from position 0 can match at the very start and nowhere else, so this is
    // a prefix test. The wording after NAME is left open.
    EXPECT_EQ(text.rfind("Vantorel: unknown intent \"format-disk\"\nUsage: Vantorel --intent NAME", 0), 0u);
    EXPECT_NE(text.find("Intents: scan-for-junk clean-safe-junk uninstall-app\n"), std::string::npos);
}

}  // namespace
}  // namespace vantorel::LaunchRequest
