/*
 * Checks the last stage of an uninstall: the live mover working on real files in a temporary home,
 * and the quit that follows once the sheet is gone. Moving the data also sets a mark that the
 * defaults are to be cleared on quit. That mark is read without an object, so it is shared by the
 * tests of one process, and the move test ends by putting the data back, which clears it.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <qcoro/qcorotask.h>

#include "Services/SelfUninstall/State/LiveSelfUninstallFileMover.h"
#include "Services/SelfUninstall/State/SelfUninstallQuitting.h"
#include "support/FileText.h"
#include "SelfUninstallFakes.h"
#include "support/TempHome.h"

using namespace vantorel;
using namespace vantorel::fixtures;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

class LiveMoverTest : public ::testing::Test {
protected:
    // The bundle path stays empty because these tests move data only. The owner is the current
    // user, to whom the files written by the fixture belong.
    std::shared_ptr<SelfUninstallFiles> files() const {
        return std::make_shared<SelfUninstallFiles>(
            SelfUninstallPlaces{.bundle = {},
                                .bundleIdentifier = "local.vantorel.app",
                                .homes = {.data = home.path(".local/share"), .cache = home.path(".cache")},
                                .configHome = home.path(".config"),
                                .stagingParent = home.path(".local/share"),
                                .owner = ::geteuid()});
    }

    TempHome home;
};

TEST_F(LiveMoverTest, AnotherCopyKeepsEverythingAndTheDefaults) {
    const auto history = home.writeFile(".local/share/local.vantorel.app/cleanup_history.json", "[]");
    // The callable reports one further copy, which still needs the data, so the move must leave
    // both files and mark alone.
    LiveSelfUninstallFileMover mover(files(), [] { return std::vector<fs::path>{"/media/disk/Brisklet.app"}; });

    EXPECT_EQ(QCoro::waitFor(mover.moveData()), SelfUninstallDataMove::keptForOtherCopy);
    EXPECT_EQ(readText(history), "[]");
    EXPECT_FALSE(SelfUninstallQuit::clearsDefaultsOnQuit());
}

TEST_F(LiveMoverTest, AMoveMarksTheDefaultsUntilTheDataComesBack) {
    const auto history = home.writeFile(".local/share/local.vantorel.app/cleanup_history.json", "[]");
    home.writeFile(".config/local.vantorel.app/defaults.json", "{}");
    LiveSelfUninstallFileMover mover(files(), [] { return std::vector<fs::path>{}; });

    EXPECT_EQ(QCoro::waitFor(mover.moveData()), SelfUninstallDataMove::moved);
    EXPECT_FALSE(fs::exists(history));
    EXPECT_TRUE(SelfUninstallQuit::clearsDefaultsOnQuit());

    // Putting back has to undo both effects. If the mark stayed set, quitting would clear the
    // defaults of an application that was not removed.
    EXPECT_TRUE(QCoro::waitFor(mover.putDataBack()));
    EXPECT_EQ(readText(history), "[]");
    EXPECT_FALSE(SelfUninstallQuit::clearsDefaultsOnQuit());
}

TEST(SelfUninstallQuitting, TheApplicationQuitsOnceTheSheetHasClosedOrAfterTwoSeconds) {
    struct Case {
        const char* name;
        int attachedPolls;
        std::chrono::milliseconds waited;
    };
    for (const auto& c : std::initializer_list<Case>{
             {"no sheet left", 0, 0ms},
             {"a sheet closing after three polls", 3, 150ms},
             {"a sheet that stays", 1000, 2000ms},
         }) {
        SCOPED_TRACE(c.name);
        auto timers = std::make_shared<ManualTimers>();
        std::vector<std::string> events;
        int polls = 0;
        // The sheet counts as attached while ++polls <= attachedPolls. With 3, looks one to three
        // say yes and the fourth says no, so three waits of 50 ms make 150 ms. With 1000 the limit
        // of two seconds ends the waiting first.
        SelfUninstallQuitting::quitClosingSheet([&] { events.push_back("close"); },
                                                {
                                                    .hasAttachedSheet = [&] { return ++polls <= c.attachedPolls; },
                                                    .terminate = [&] { events.push_back("terminate"); },
                                                    .timers = timers,
                                                });
        // The callbacks refer to locals of this loop body, so the timers are run down before it
        // ends.
        const auto waited = runDown(*timers, 50ms);
        EXPECT_EQ(events, (std::vector<std::string>{"close", "terminate"}));
        EXPECT_EQ(waited, c.waited);
    }
}

}  // namespace
