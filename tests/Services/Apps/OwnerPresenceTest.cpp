/*
 * Checks that an owner counts as present when its app is installed in the fixture's applications
 * folder or when a process with its identifier runs. The test swaps the shared RunningApps for a
 * fixed list, so the answer does not depend on what the host machine happens to run.
 */
#include <gtest/gtest.h>

#include "AppsFixture.h"
#include "Platform/RunningApps.h"
#include "Services/Apps/OrphanLeftoverScanPolicy.h"
#include "support/FixedRunningApps.h"

namespace vantorel::testing {
namespace {

class OwnerPresenceTest : public AppsTest {
protected:
    // The shared list outlives a single test, so the earlier one must come back or later tests
    // would see the fake.
    void TearDown() override { RunningApps::setShared(previousApps); }

    void running(const std::string& executable, const std::string& identifier) {
        RunningApps::setShared(std::make_shared<FixedRunningApps>(
            std::vector<RunningProcess>{FixedRunningApps::process(4242, executable, identifier)}));
    }

    // Read while the fixture is constructed, before the test body can replace the shared list.
    std::shared_ptr<const RunningApps> previousApps = RunningApps::shared();
};

TEST_F(OwnerPresenceTest, AnOwnerIsPresentWhenItRunsOrIsInstalled) {
    // Nothing runs here, so a positive answer can only come from the installed app.
    RunningApps::setShared(std::make_shared<FixedRunningApps>());
    app(applications(), "Editor", "com.example.editor");
    EXPECT_TRUE(OrphanLeftoverScanPolicy::isOwnerPresent("com.example.editor"));
    EXPECT_FALSE(OrphanLeftoverScanPolicy::isOwnerPresent("com.example.viewer"));
    // The identifier is taken as given: a shorter prefix names no app.
    EXPECT_FALSE(OrphanLeftoverScanPolicy::isOwnerPresent("com.example"));
    EXPECT_FALSE(OrphanLeftoverScanPolicy::isOwnerPresent(""));

    // Running from a drive the registry does not list still counts.
    running("/media/usb/Viewer.app/Contents/MacOS/Viewer", "com.example.viewer");
    EXPECT_TRUE(OrphanLeftoverScanPolicy::isOwnerPresent("com.example.viewer"));
    EXPECT_FALSE(OrphanLeftoverScanPolicy::isOwnerPresent("com.example.player"));
}

}  // namespace
}  // namespace vantorel::testing
