/*
 * Checks the order of a suite's apps in its fan, and the angle, shift and stacking of the fan's
 * icons. Both tests run a table of cases: the first compares the names that come out of fanOrder,
 * the second compares the result of fanIcons icon by icon. fanIcons is given only the number of
 * apps, so the two halves are checked apart from each other.
 */
#include <gtest/gtest.h>

#include "Views/Uninstaller/AppGroupFan.h"

namespace vantorel::Uninstaller {
namespace {

InstalledApp fanApp(const std::string& name, int64_t bytes) {
    InstalledApp app;
    app.name = name;
    app.bundleURL = "/home/user/Applications/Suite/" + name + ".app";
    app.bundleSizeBytes = bytes;
    return app;
}

std::vector<std::string> fanNames(const std::vector<InstalledApp>& apps) {
    std::vector<std::string> names;
    for (const auto& app : apps) names.push_back(app.name);
    return names;
}

TEST(AppGroupFanTest, TheLeadIsNamedLikeTheSuiteElseTheLargestAndUninstallersComeLast) {
    struct OrderCase {
        const char* suite;
        std::vector<InstalledApp> apps;
        std::vector<std::string> order;
    };
    // The lead is chosen before size counts: Studio leads at 100 although Studio Pro has 500. The
    // rest follow by size, largest first, but an uninstaller goes last even at 900. When it is the
    // only app, it still leads.
    const OrderCase cases[] = {
        {"Studio",
         {fanApp("Studio Uninstaller", 900), fanApp("Studio", 100), fanApp("Studio Pro", 500)},
         {"Studio", "Studio Pro", "Studio Uninstaller"}},
        // Only containing the name: the larger of those leads.
        {"studio",
         {fanApp("Helper", 900), fanApp("Studio Lite", 100), fanApp("STUDIO Pro", 500)},
         {"STUDIO Pro", "Helper", "Studio Lite"}},
        // No name match: the largest that is no uninstaller; equal sizes keep their order.
        {"Tools",
         {fanApp("Remove Uninstall Kit", 5'000), fanApp("Beta", 300), fanApp("Alpha", 300), fanApp("Gamma", 10)},
         {"Beta", "Alpha", "Gamma", "Remove Uninstall Kit"}},
        {"Empty", {fanApp("Uninstall Empty", 1)}, {"Uninstall Empty"}},
    };
    for (const auto& test : cases) EXPECT_EQ(fanNames(fanOrder(test.apps, test.suite)), test.order) << test.suite;
}

TEST(AppGroupFanTest, TwoOrThreeIconsTurnAndShiftAboutTheLeadWhichIsOnTop) {
    struct GeometryCase {
        std::size_t apps;
        bool spread;
        bool compact;
        std::vector<FanIcon> icons;
    };
    const double side = 26;
    // Two icons each take half the shift factor, so 0.21 * 26 puts them 5.46 apart. With three,
    // the outer icons each take the whole factor, 0.28 * 26 = 7.28 to either side of the lead.
    const GeometryCase cases[] = {
        // Two in a list row at rest: the lead on top, turned 4.5° and about 2.7 pt right.
        {2, false, true, {{4.5, 0.21 * side * 0.5, true}, {-4.5, -0.21 * side * 0.5, false}}},
        {2, true, false, {{7.8, 0.4 * side * 0.5, true}, {-7.8, -0.4 * side * 0.5, false}}},
        // Three in a tile at rest: the lead upright in the middle.
        {3, false, false, {{0, 0, true}, {-16, -0.28 * side, false}, {16, 0.28 * side, false}}},
        {3, true, true, {{0, 0, true}, {-15.6, -0.3 * side, false}, {15.6, 0.3 * side, false}}},
        // Five members show three.
        {5, false, false, {{0, 0, true}, {-16, -0.28 * side, false}, {16, 0.28 * side, false}}},
        {1, false, false, {{0, 0, true}}},
        {0, false, false, {}},
    };
    for (const auto& test : cases) {
        const auto icons = fanIcons(test.apps, test.spread, test.compact, side);
        // Ends the test on a wrong count, as the loop below indexes both lists with the same k.
        ASSERT_EQ(icons.size(), test.icons.size()) << test.apps;
        for (std::size_t k = 0; k < icons.size(); ++k) {
            EXPECT_NEAR(icons[k].angleDegrees, test.icons[k].angleDegrees, 1e-9) << test.apps << " icon " << k;
            EXPECT_NEAR(icons[k].offset, test.icons[k].offset, 1e-9) << test.apps << " icon " << k;
            EXPECT_EQ(icons[k].isOnTop, test.icons[k].isOnTop) << test.apps << " icon " << k;
        }
    }
}

}  // namespace
}  // namespace vantorel::Uninstaller
