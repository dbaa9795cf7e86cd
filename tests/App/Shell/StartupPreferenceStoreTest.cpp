#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <filesystem>
#include <functional>
#include <future>

#include "App/Shell/StartupPreferenceStore.h"
#include "Platform/AtomicFile.h"
#include "Platform/BackgroundFileWriter.h"
#include "ShellFixture.h"
#include "support/TempHome.h"

using namespace vantorel;
using namespace vantorel::testing;

namespace {

class StartupPreferencesTest : public ::testing::Test {
protected:
    StartupPreferenceStore& make() {
        store_ = std::make_unique<StartupPreferenceStore>(defaults, loginItem,
                                                          [this](bool hide) { dockCalls.push_back(hide); });
        return *store_;
    }

    std::shared_ptr<InMemoryUserDefaults> defaults = std::make_shared<InMemoryUserDefaults>();
    std::shared_ptr<FakeLoginItem> loginItem = std::make_shared<FakeLoginItem>();
    std::vector<bool> dockCalls;

private:
    std::unique_ptr<StartupPreferenceStore> store_;
};

}  // namespace

TEST_F(StartupPreferencesTest, TurningTheIconOffRemovesTheLoginItemAndBringsTheDockIconBack) {
    defaults->set("startup.showMenuBarIcon", true);
    defaults->set("startup.hideDockIcon", true);
    loginItem->registered = true;
    auto& store = make();
    ASSERT_TRUE(store.launchesAtLogin());

    EXPECT_TRUE(store.setShowsMenuBarIcon(false));

    EXPECT_EQ(loginItem->unregisterCalls, 1);
    EXPECT_FALSE(store.launchesAtLogin());
    EXPECT_EQ(dockCalls, std::vector<bool>{false});
    EXPECT_FALSE(store.hidesDockIcon());
    EXPECT_FALSE(store.showsMenuBarIcon());
    EXPECT_EQ(defaults->boolValue("startup.hideDockIcon"), false);
    EXPECT_EQ(defaults->boolValue("startup.showMenuBarIcon"), false);
}

TEST_F(StartupPreferencesTest, AnUnremovableLoginItemKeepsTheIconOn) {
    defaults->set("startup.showMenuBarIcon", true);
    loginItem->registered = true;
    loginItem->unregisterWorks = false;
    auto& store = make();

    EXPECT_FALSE(store.setShowsMenuBarIcon(false));
    EXPECT_TRUE(store.showsMenuBarIcon());
    EXPECT_EQ(defaults->boolValue("startup.showMenuBarIcon"), true);
    EXPECT_TRUE(dockCalls.empty());
}

TEST_F(StartupPreferencesTest, LaunchAtLoginAndAHiddenDockIconNeedTheMenuBarIcon) {
    defaults->set("startup.showMenuBarIcon", false);
    auto& store = make();

    EXPECT_FALSE(store.setLaunchesAtLogin(true));
    EXPECT_EQ(loginItem->registerCalls, 0);
    store.setHidesDockIcon(true);
    EXPECT_FALSE(store.hidesDockIcon());
    EXPECT_TRUE(dockCalls.empty());

    EXPECT_TRUE(store.setShowsMenuBarIcon(true));
    EXPECT_TRUE(store.setLaunchesAtLogin(true));
    store.setHidesDockIcon(true);
    EXPECT_EQ(dockCalls, std::vector<bool>{true});
    EXPECT_TRUE(store.setLaunchesAtLogin(false));
    EXPECT_FALSE(store.launchesAtLogin());
}

TEST_F(StartupPreferencesTest, AnItemAwaitingApprovalIsNotEnabledButIsRemovedWithTheIcon) {
    defaults->set("startup.showMenuBarIcon", true);
    loginItem->registrationNeedsApproval = true;
    auto& store = make();

    EXPECT_FALSE(store.setLaunchesAtLogin(true));
    EXPECT_FALSE(store.launchesAtLogin());
    EXPECT_TRUE(store.setShowsMenuBarIcon(false));
    EXPECT_EQ(loginItem->unregisterCalls, 1);
}

namespace {

// A disk that holds every write until the test lets go, and then takes it
// or refuses it.
class SlowDisk {
public:
    explicit SlowDisk(bool takes) : takes_(takes) {}
    BackgroundFileWriter::Write write() {
        return [this](const std::filesystem::path& file, std::string_view contents) {
            released_.wait();
            return takes_ && AtomicFile::write(file, contents);
        };
    }
    void release() { release_.set_value(); }

private:
    bool takes_;
    std::promise<void> release_;
    std::shared_future<void> released_ = release_.get_future().share();
};

void settleUntil(const std::function<bool()>& done) {
    for (int spins = 0; !done() && spins < 30'000; ++spins) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
}

// The store over the real autostart entry, written on a writer of its own
// over a slow disk, with the menu-bar icon on.
struct EntryOverSlowDisk {
    explicit EntryOverSlowDisk(bool diskTakes) : disk(diskTakes) {}

    fixtures::TempHome home;
    std::filesystem::path entry = home.path(".config/autostart/local.vantorel.app.desktop");
    std::vector<std::string> command{"/opt/Brisklet/Vantorel"};
    SlowDisk disk;
    BackgroundFileWriter writer{disk.write()};
    std::shared_ptr<InMemoryUserDefaults> defaults = [] {
        auto made = std::make_shared<InMemoryUserDefaults>();
        made->set("startup.showMenuBarIcon", true);
        return made;
    }();
    std::shared_ptr<AutostartLoginItem> item = std::make_shared<AutostartLoginItem>(entry, command, &writer);
    StartupPreferenceStore store{defaults, item, [](bool) {}};
};

}  // namespace

// The switch answers at once while the entry waits for a slow disk; the
// status read meanwhile is the switch's. A disk that takes the entry keeps
// the switch on; one that refuses it turns the switch back off, as a write
// that failed on the spot did.
TEST(StartupPreferenceStoreOverTheEntry, TheSwitchAnswersBeforeTheDiskAndAFailedWriteTurnsItBackOff) {
    for (const bool diskTakes : {true, false}) {
        SCOPED_TRACE(diskTakes ? "the disk takes the entry" : "the disk refuses the entry");
        EntryOverSlowDisk over(diskTakes);
        QSignalSpy changed(&over.store, &StartupPreferenceStore::launchesAtLoginChanged);

        EXPECT_TRUE(over.store.setLaunchesAtLogin(true));
        EXPECT_TRUE(over.store.launchesAtLogin());
        EXPECT_TRUE(AutostartLoginItem(over.entry, over.command, &over.writer).isRegistered());
        EXPECT_FALSE(std::filesystem::exists(over.entry));

        over.disk.release();
        over.writer.waitUntilIdle();
        const int before = changed.count();
        settleUntil([&] { return changed.count() > before; });
        EXPECT_GT(changed.count(), before);
        EXPECT_EQ(over.store.launchesAtLogin(), diskTakes);
        EXPECT_EQ(std::filesystem::exists(over.entry), diskTakes);
    }
}

// Off right after on, before the disk took the entry: the removal keeps its
// turn after the write, and no entry is left behind.
TEST(StartupPreferenceStoreOverTheEntry, OffRightAfterOnLeavesNoEntryWhateverTheDisksSpeed) {
    EntryOverSlowDisk over(true);
    // A write of another file holds the disk, so both changes wait.
    over.writer.write(over.home.path("other.json"), "x");
    EXPECT_TRUE(over.store.setLaunchesAtLogin(true));
    EXPECT_TRUE(over.store.setLaunchesAtLogin(false));
    EXPECT_FALSE(over.store.launchesAtLogin());
    over.disk.release();
    over.writer.waitUntilIdle();
    EXPECT_FALSE(std::filesystem::exists(over.entry));
    EXPECT_FALSE(over.item->isRegistered());
}
