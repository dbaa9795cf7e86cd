/*
 * Tests how the updater wrapper starts its framework, mirrors the framework's settings and answers
 * its delegate calls. A recording factory hands the wrapper a fake and notes the start flag and
 * delegate that came with the request. A test then edits the fake's fields and calls its stored
 * handler to announce the change. The last test takes the live updater, with no fake behind it.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "App/Shell/KestroUpdater.h"

using namespace vantorel;

namespace {

// The update framework's updater with settings the test changes.
class FakeUpdater final : public UpdaterFramework {
public:
    bool checks = true, downloads = false, allows = false, canCheck = false;
    std::function<void()> changed;

    bool automaticallyChecksForUpdates() const override { return checks; }
    bool automaticallyDownloadsUpdates() const override { return downloads; }
    bool allowsAutomaticUpdates() const override { return allows; }
    bool canCheckForUpdates() const override { return canCheck; }
    void setChangeHandler(std::function<void()> handler) override { changed = std::move(handler); }
};

// The updater pointer is borrowed, since ownership leaves with the factory's return value. An
// empty started means the factory was never called, which differs from being called with false.
struct Created {
    FakeUpdater* updater = nullptr;
    std::optional<bool> started;
    UpdaterDelegate* delegate = nullptr;
};

// Holds a reference to the record, so the record must outlive the factory; the tests declare it
// before the wrapper.
UpdaterFactory recordingFactory(Created& created) {
    return [&created](bool starts, UpdaterDelegate& delegate) -> std::unique_ptr<UpdaterFramework> {
        auto updater = std::make_unique<FakeUpdater>();
        created = {updater.get(), starts, &delegate};
        return updater;
    };
}

const TestHost::Environment updaterHostEnvironment{{"PATH", "/usr/bin"}};

}  // namespace

TEST(KestroUpdater, StartsTheUpdaterOnlyWithAFeedOutsideATestHost) {
    const std::vector<std::tuple<TestHost::Environment, std::optional<std::string>, bool>> cases{
        {updaterHostEnvironment, "https://updates.example/appcast.xml", true},
        {updaterHostEnvironment, std::nullopt, false},
        {{{"XCTestBundlePath", "/x"}}, "https://updates.example/appcast.xml", false},
    };
    // The third case has a feed as well as a test host's variable, and the test host wins.
    for (const auto& [environment, feed, expected] : cases) {
        Created created;
        KestroUpdater updater(recordingFactory(created), environment, feed);
        // Even when nothing is to start, the factory is still called, with false.
        EXPECT_EQ(created.started, expected);
        EXPECT_EQ(updater.startedUpdater(), expected);
        EXPECT_EQ(created.delegate, &updater);
    }
}

TEST(KestroUpdater, MirrorsTheSettingsAndReadsTheAutomaticCheckOnce) {
    Created created;
    KestroUpdater updater(recordingFactory(created), updaterHostEnvironment, "https://updates.example/appcast.xml");
    EXPECT_TRUE(updater.automaticallyChecksForUpdates());
    EXPECT_FALSE(updater.canCheckForUpdates());

    QSignalSpy changed(&updater, &KestroUpdater::settingsChanged);
    created.updater->canCheck = true;
    created.updater->downloads = true;
    created.updater->allows = true;
    created.updater->checks = false;
    created.updater->changed();
    // Four fields changed, but one handler call gives one signal.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(updater.canCheckForUpdates());
    EXPECT_TRUE(updater.automaticallyDownloadsUpdates());
    EXPECT_TRUE(updater.allowsAutomaticUpdates());
    // The fake now says false, yet the wrapper keeps the true it read at construction.
    EXPECT_TRUE(updater.automaticallyChecksForUpdates());
}

TEST(KestroUpdater, LeavesCriticalUpdatesAtQuitToTheFramework) {
    Created created;
    KestroUpdater updater(recordingFactory(created), updaterHostEnvironment, std::nullopt);
    EXPECT_FALSE(created.delegate->willInstallUpdateOnQuit({"2.0", true}));
    EXPECT_TRUE(created.delegate->willInstallUpdateOnQuit({"2.0", false}));
}

TEST(KestroUpdater, ThisMachinesUpdaterNeverAllowsACheck) {
    auto updater = KestroUpdater::live();
    EXPECT_FALSE(updater->startedUpdater());
    EXPECT_FALSE(updater->canCheckForUpdates());
}
