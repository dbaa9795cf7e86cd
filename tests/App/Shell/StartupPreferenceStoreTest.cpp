#include <gtest/gtest.h>

#include "App/Shell/StartupPreferenceStore.h"
#include "ShellFixture.h"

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
