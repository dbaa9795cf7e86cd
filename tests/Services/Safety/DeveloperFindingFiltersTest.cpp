/*
 * Checks the filters that narrow a developer finding to the paths the deletion policy would allow.
 * Tools, project groups and simulators each go through their own filter, which returns the
 * finding, cut down where needed, or nullopt when nothing may be offered. For tools, the size, id
 * and flags must also agree with the folders that remain.
 */
#include <gtest/gtest.h>

#include "Services/Safety/DeveloperFindingFilters.h"
#include "support/TempHome.h"

using namespace vantorel;
using namespace vantorel::DeletionSafetyPolicy;

namespace {

// The path members are initialised from home, so home must stay declared before them.
class DeveloperFilters : public ::testing::Test {
protected:
    fixtures::TempHome home;
    const SafetyInfo verdict{SafetyLevel::safe, "Tool", "", "", std::nullopt};
    std::string offered1 = home.path("Library/Caches/tool/a").string();
    std::string offered2 = home.path("Library/Caches/tool/b").string();
    std::string refused = home.path("Library/Caches/CloudKit").string();

    // The refused folder sits between the two offered ones, and the second ends in "/./", so a
    // test sees both the filtering and the path clean-up. The default size of 900 differs from the
    // sums of recorded sizes used below, which shows where a result came from.
    DevTool tool(std::map<std::string, int64_t> sizes, int64_t size = 900) const {
        return DevTool::make("key", "Tool", {offered1, refused, offered2 + "/./"}, size, std::move(sizes), Date{}, true,
                             true, verdict, ReinstallSafetyStatus::reinstallable);
    }
};

}  // namespace

TEST_F(DeveloperFilters, ToolKeepsOfferedFoldersAndTheirRecordedSizes) {
    const auto filtered = devToolFilteredToOfferedCleanup(tool({{offered1, 100}, {refused, 500}, {offered2, 50}}));
    ASSERT_TRUE(filtered);
    EXPECT_EQ(filtered->standardizedPaths, (std::vector<std::string>{offered1, offered2}));
    // 100 + 50 from the kept folders; neither the refused 500 nor the tool's own 900 counts.
    EXPECT_EQ(filtered->sizeBytes, 150);
    EXPECT_TRUE(filtered->isDetected);
    EXPECT_TRUE(filtered->isSelected);
    // The id is derived from the paths, so it must be rebuilt from those that were kept.
    EXPECT_EQ(filtered->id, DevTool::makeID("key", {offered1, offered2}));
    EXPECT_EQ(filtered->reinstallSafety, ReinstallSafetyStatus::reinstallable);
}

TEST_F(DeveloperFilters, ToolSizeFromKeptFoldersOrItsOwnFigure) {
    // A recorded zero is a known size, so the sum is 0 with no fallback to 900, and the tool stops
    // being detected and selected.
    const auto zero = devToolFilteredToOfferedCleanup(tool({{offered1, 0}, {refused, 500}}));
    ASSERT_TRUE(zero);
    EXPECT_EQ(zero->sizeBytes, 0);
    EXPECT_FALSE(zero->isDetected);
    EXPECT_FALSE(zero->isSelected);

    // Only the refused folder has a recorded size. With none for a kept folder, the tool's own 900
    // stands and the size map ends up empty.
    const auto unknown = devToolFilteredToOfferedCleanup(tool({{refused, 500}}, 900));
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->sizeBytes, 900);
    EXPECT_TRUE(unknown->isDetected);
    EXPECT_TRUE(unknown->pathSizeBytesByPath.empty());

    auto allRefused = tool({});
    allRefused.paths = {refused};
    EXPECT_EQ(devToolFilteredToOfferedCleanup(allRefused), std::nullopt);
}

TEST_F(DeveloperFilters, ProjectGroupsAndSimulators) {
    // The marker that lets app/node_modules be offered; without it the kept artifact would be
    // dropped too.
    home.writeFile("app/package.json", "{}");
    ProjectCacheArtifact kept;
    kept.path = home.path("app/node_modules");
    ProjectCacheArtifact dropped;
    dropped.path = home.path("Library/Keychains/node_modules");
    const ProjectGroup group{"App", home.path("app"), {ProjectType::node}, {kept, dropped}};

    const auto narrowed = projectGroupFilteredToOfferedCleanup(group);
    ASSERT_TRUE(narrowed);
    EXPECT_EQ(narrowed->artifacts, std::vector{kept});
    EXPECT_EQ(narrowed->displayName, "App");
    const ProjectGroup whole{"App", home.path("app"), {ProjectType::node}, {kept}};
    // A group that loses nothing comes back equal to the input.
    EXPECT_EQ(projectGroupFilteredToOfferedCleanup(whole), whole);
    EXPECT_EQ(projectGroupFilteredToOfferedCleanup({"X", home.path("x"), {}, {dropped}}), std::nullopt);

    SimulatorDevice device;
    device.folderURL = home.path("Library/Developer/CoreSimulator/Devices/ABC");
    EXPECT_EQ(simulatorFilteredToOfferedCleanup(device), device);
    // Only the parent folder's name changes, from Devices to Other, and that is enough to refuse
    // the device.
    device.folderURL = home.path("Library/Developer/CoreSimulator/Other/ABC");
    EXPECT_EQ(simulatorFilteredToOfferedCleanup(device), std::nullopt);
}
