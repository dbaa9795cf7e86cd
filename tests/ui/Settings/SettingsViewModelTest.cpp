/*
 * Checks the settings tab's view model from both sides: a test calls a setter and reads the result
 * back from the stores and the in-memory defaults, or changes those from outside and expects the
 * view model to follow. SettingsTest supplies the stores and fakes, and viewModel() lays a new
 * view model over them, so several can share one set of defaults. Access checks and helper
 * registrations finish later and are awaited with waitForSettings(); the other changes are checked
 * straight after the call.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QVariantMap>

#include "ui/Settings/SettingsFixture.h"

namespace vantorel::settings {
namespace {

// The deleted-app reviews as the application object hands them over: a
// switch that another part of the application may also turn.
class FakeReviewSwitch final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isEnabled READ isEnabled NOTIFY isEnabledChanged)

public:
    // The view model is handed this object without knowing its class, so the names isEnabled and
    // setEnabled and the property's change signal are what it has to go by.
    bool isEnabled() const { return enabled_; }
    Q_INVOKABLE void setEnabled(bool enabled) {
        // Recorded before the early return, so a request that changes nothing is listed too. The
        // signal goes out after the value has changed, and a listener that reads isEnabled() in
        // reply gets the new one.
        calls.push_back(enabled);
        if (enabled == enabled_) return;
        enabled_ = enabled;
        emit isEnabledChanged();
    }
    std::vector<bool> calls;

signals:
    void isEnabledChanged();

private:
    bool enabled_ = false;
};

// A choice without a title gives an empty string and not a shorter list, so comparing the titles
// also checks how many choices there are.
QStringList settingsTitlesOf(const QVariantList& choices) {
    QStringList titles;
    for (const auto& choice : choices) titles << choice.toMap().value(QStringLiteral("title")).toString();
    return titles;
}

bool waitForSettings(const std::function<bool()>& condition) {
    // Returns as soon as the condition holds; the 30 seconds are a limit for a loaded machine and
    // are not spent otherwise.
    return fixtures::QmlHarness::processUntil(condition, 30'000);
}

// ---- Large-file size ---------------------------------------------------------------

TEST_F(SettingsTest, SizeSegmentsAreTheSixThresholdsAndStoreMegabytesWithOneGigabyteAs1024) {
    auto model = viewModel();
    EXPECT_EQ(settingsTitlesOf(model->sizeChoices()),
              (QStringList{"5 MB", "50 MB", "100 MB", "250 MB", "500 MB", "1 GB"}));
    for (const auto& choice : model->sizeChoices()) {
        const int value = choice.toMap().value(QStringLiteral("value")).toInt();
        model->chooseLargeFileSize(value);
        EXPECT_EQ(defaults->integerValue("filter.largeFiles.size"), value);
        EXPECT_EQ(model->largeFileSize(), value);
    }
    // The loop ended on the last segment, 1 GB, which is kept as 1024 and not as 1000.
    EXPECT_EQ(defaults->integerValue("filter.largeFiles.size"), 1024);
}

TEST_F(SettingsTest, StoredSizeSelectsItsSegmentOrNone) {
    struct Case {
        const char* name;
        std::optional<UserDefaults::Value> stored;
        int shown;
        bool matchesASegment;
    };
    // A stored number is shown as it is, even where no segment has it: 70 stays 70 and selects
    // none. Nothing stored counts as 100, and a text counts as 0.
    const Case cases[] = {
        {"nothing stored", std::nullopt, 100, true},
        {"a segment", 250, 250, true},
        {"between segments", 70, 70, false},
        {"1000 is not 1 GB", 1000, 1000, false},
        {"no number", "big", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        defaults->remove("filter.largeFiles.size");
        if (c.stored) defaults->set("filter.largeFiles.size", *c.stored);
        // Built after the value is stored, so each case tests what the tab shows when it opens and
        // not how it follows a change.
        auto model = viewModel();
        EXPECT_EQ(model->largeFileSize(), c.shown);
        bool matches = false;
        for (const auto& choice : model->sizeChoices())
            matches = matches || choice.toMap().value(QStringLiteral("value")).toInt() == model->largeFileSize();
        EXPECT_EQ(matches, c.matchesASegment);
        // A choice overwrites whatever was there.
        model->chooseLargeFileSize(50);
        EXPECT_EQ(defaults->integerValue("filter.largeFiles.size"), 50);
    }
}

TEST_F(SettingsTest, SizeChangedElsewhereReachesTheTabAndAnUnofferedSizeIsNotWritten) {
    auto model = viewModel();
    QSignalSpy changed(model.get(), &SettingsViewModel::preferencesChanged);
    defaults->set("filter.largeFiles.size", 500);
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(model->largeFileSize(), 500);
    // 70 is not among the choices, so the call is ignored and the 500 set from outside stays.
    model->chooseLargeFileSize(70);
    EXPECT_EQ(defaults->integerValue("filter.largeFiles.size"), 500);
}

// ---- Full Disk Access -----------------------------------------------------------------

TEST_F(SettingsTest, AccessStatusLineColourAndHintFollowTheStore) {
    auto model = viewModel();
    store->applyFullDiskAccess(true);
    EXPECT_EQ(model->accessStatus(), "Access detected");
    EXPECT_EQ(model->accessStatusColor(), "statusSafeText");
    EXPECT_TRUE(model->accessHint().isEmpty());

    // Created after the first answer was applied, so the one signal it counts belongs to the
    // change from true to false.
    QSignalSpy changed(model.get(), &SettingsViewModel::accessChanged);
    store->applyFullDiskAccess(false);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(model->accessStatus(), "Access not detected");
    EXPECT_EQ(model->accessStatusColor(), "statusCheckText");
    EXPECT_EQ(model->accessHint(),
              "Open the copy in Applications. In Full Disk Access, add that copy if needed, enable it, then quit and "
              "reopen Brisklet.");
}

TEST_F(SettingsTest, OneCheckRunsAtATimeAndItsAnswerReachesTheStore) {
    auto model = viewModel();
    // The probe may have been asked before this point, so the test counts from here and not from
    // zero.
    const int before = probe->calls();
    probe->hold();
    model->checkAccess();
    // The probe being entered is the sign that the check is under way; as it is held, the check
    // can't end before the lines below have looked at it.
    ASSERT_TRUE(waitForSettings([&] { return probe->calls() == before + 1; }));
    EXPECT_TRUE(model->isChecking());
    EXPECT_EQ(model->checkTitle(), "Checking…");

    model->checkAccess();
    // Gives a second check time to reach the probe. Without the pause the count could still look
    // right although one had been started.
    fixtures::QmlHarness::process(50);
    EXPECT_EQ(probe->calls(), before + 1) << "a second check started while one ran";

    // Ends the hold and supplies the answer in one step, so the waiting check is the one that
    // reports false.
    probe->release(false);
    ASSERT_TRUE(waitForSettings([&] { return !model->isChecking(); }));
    EXPECT_FALSE(store->hasFullDiskAccess());
    EXPECT_EQ(model->checkTitle(), "Check Access Again");
}

TEST_F(SettingsTest, ShowingTheTabAgainStartsANewCheckWhileTheOldOneRuns) {
    probe->hold();
    auto first = viewModel();
    const int before = probe->calls();
    first->checkAccess();
    ASSERT_TRUE(waitForSettings([&] { return probe->calls() == before + 1; }));
    // The first check is still blocked in the probe when its view model goes, so its end must not
    // reach back into the deleted object.
    first.reset();  // the tab was left

    auto second = viewModel();
    // Whether a check runs is a matter of the view model and not of the store, so a new tab starts
    // idle and may begin its own check.
    EXPECT_FALSE(second->isChecking());
    second->checkAccess();
    // Two calls are now held at the same time, and the release below wakes both with the same
    // answer.
    ASSERT_TRUE(waitForSettings([&] { return probe->calls() == before + 2; }));
    EXPECT_TRUE(second->isChecking());

    probe->release(false);
    ASSERT_TRUE(waitForSettings([&] { return !second->isChecking(); }));
    EXPECT_FALSE(store->hasFullDiskAccess());
}

TEST_F(SettingsTest, AProbeAnsweringTheHeldValueChangesNothingAndARevocationDropsProtectedRows) {
    auto model = viewModel();
    ASSERT_TRUE(store->hasFullDiskAccess());
    const auto mail = home.path("Library/Mail/V10");
    const auto caches = home.path("Library/Caches/com.example.app");
    // One path lies in Mail's folder, which needs Full Disk Access, and one in the user's caches,
    // which doesn't; the second part of the test tells them apart.
    store->setCacheItems({pathItem(mail), pathItem(caches)});

    QSignalSpy changed(store.get(), &KestroStore::hasFullDiskAccessChanged);
    // The probe says true, which the store already holds, so no signal goes out and both rows
    // stay.
    model->checkAccess();
    ASSERT_TRUE(waitForSettings([&] { return !model->isChecking(); }));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(store->cacheItems().size(), 2u);

    // From here on the probe answers false without being held. The change takes away the Mail row
    // and leaves the caches row, so the list is filtered and not emptied.
    probe->setGranted(false);
    model->checkAccess();
    ASSERT_TRUE(waitForSettings([&] { return !model->isChecking(); }));
    EXPECT_FALSE(store->hasFullDiskAccess());
    EXPECT_EQ(model->accessStatus(), "Access not detected");
    ASSERT_EQ(store->cacheItems().size(), 1u);
    EXPECT_EQ(store->cacheItems().front().standardizedPaths().front(), caches.string());
}

TEST_F(SettingsTest, TheOpenButtonIsOfferedOnlyWhereSomethingOpens) {
    EXPECT_FALSE(viewModel()->canOpenAccessSettings());
    int opened = 0;
    // A copy of the fixture's services with an opener added. The fixture sets none, which is why
    // the button isn't offered in the check above.
    auto withOpener = services();
    withOpener.openFullDiskAccessSettings = [&] { ++opened; };
    SettingsViewModel model(withOpener);
    model.setStore(store.get());
    EXPECT_TRUE(model.canOpenAccessSettings());
    model.openFullDiskAccessSettings();
    EXPECT_EQ(opened, 1);
    EXPECT_FALSE(model.isChecking()) << "opening the settings starts no check";
}

// ---- Appearance ------------------------------------------------------------------------

TEST_F(SettingsTest, AppearanceSegmentFollowsTheWindowsRule) {
    struct Case {
        std::optional<std::string> stored;
        const char* selected;
    };
    // There are two different fallbacks: nothing stored means dark, while a stored word that is
    // not a mode, such as sepia, means system.
    const Case cases[] = {
        {std::nullopt, "dark"}, {"sepia", "system"}, {"light", "light"}, {"system", "system"}, {"dark", "dark"}};
    // One view model serves all the cases, so the answer has to follow the defaults as they
    // change.
    auto model = viewModel();
    EXPECT_EQ(settingsTitlesOf(model->appearanceChoices()), (QStringList{"System", "Light", "Dark"}));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.value_or("(none)"));
        if (c.stored)
            defaults->set("appearance.mode", *c.stored);
        else
            defaults->remove("appearance.mode");
        EXPECT_EQ(model->appearance(), c.selected);
    }
    model->chooseAppearance(QStringLiteral("light"));
    EXPECT_EQ(defaults->stringValue("appearance.mode"), "light");
    // A mode that isn't offered is not written, so the light chosen before stays.
    model->chooseAppearance(QStringLiteral("sepia"));
    EXPECT_EQ(defaults->stringValue("appearance.mode"), "light");
}

// ---- Schedule ---------------------------------------------------------------------------

TEST_F(SettingsTest, EmptyScheduleShowsOffMonthlyAndTwoWeeks) {
    auto model = viewModel();
    EXPECT_FALSE(model->scheduleEnabled());
    EXPECT_EQ(model->frequency(), "monthly");
    EXPECT_FALSE(model->showsCustomInterval());
    // The custom interval starts at two weeks even while monthly is selected and its fields are
    // hidden, so the fields have values to show once custom is chosen.
    EXPECT_EQ(model->customAmount(), 2);
    EXPECT_EQ(model->customUnit(), "week");
    EXPECT_EQ(settingsTitlesOf(model->frequencyChoices()), (QStringList{"Weekly", "Monthly", "Quarterly", "Custom"}));
    EXPECT_EQ(settingsTitlesOf(model->unitChoices()), (QStringList{"days", "weeks", "months"}));
}

TEST_F(SettingsTest, TurningTheScheduleOnStoresItWithTheStoresClock) {
    auto model = viewModel();
    model->setScheduleEnabled(true);
    model->chooseFrequency(QStringLiteral("weekly"));
    EXPECT_TRUE(model->scheduleEnabled());
    EXPECT_EQ(defaults->boolValue("scheduledClean.enabled"), true);
    // Can be compared exactly because the schedule store takes the time from the fixture's clock,
    // which the test doesn't move.
    EXPECT_EQ(defaults->dateValue("scheduledClean.enabledAt"), clock->now());
    EXPECT_EQ(defaults->stringValue("scheduledClean.frequency"), "weekly");

    model->chooseFrequency(QStringLiteral("custom"));
    EXPECT_TRUE(model->showsCustomInterval());
    model->chooseCustomUnit(QStringLiteral("month"));
    EXPECT_EQ(defaults->stringValue("scheduledClean.customInterval.unit"), "month");
    // Hourly is not among the choices, so the frequency stays at custom.
    model->chooseFrequency(QStringLiteral("hourly"));
    EXPECT_EQ(model->frequency(), "custom");
}

TEST_F(SettingsTest, AmountsOutsideOneToAYearAreClampedInTheFieldAndTheDefaults) {
    struct Case {
        int typed;
        int kept;
    };
    // The kept range is 1 to 365: 0 becomes 1, 400 becomes 365 and 12 is left alone.
    for (const auto& c : {Case{0, 1}, Case{400, 365}, Case{12, 12}}) {
        SCOPED_TRACE(c.typed);
        auto model = viewModel();
        QSignalSpy changed(model.get(), &SettingsViewModel::scheduleChanged);
        model->setCustomAmount(c.typed);
        // The signal is what makes a field that still shows the typed 400 read the kept 365.
        EXPECT_GE(changed.count(), 1);
        EXPECT_EQ(model->customAmount(), c.kept);
        EXPECT_EQ(defaults->integerValue("scheduledClean.customInterval.amount"), c.kept);

        // Stored out of range by an older version: read back clamped.
        defaults->set("scheduledClean.customInterval.amount", c.typed);
        // A second store over the same defaults plays a restart. The amount was written past the
        // first store, so the clamping has to happen on reading.
        ScheduledCleaningPreferenceStore reloaded(defaults, clock);
        SettingsViewModel::Services over = services();
        over.schedule = &reloaded;
        EXPECT_EQ(SettingsViewModel(over).customAmount(), c.kept);
    }
}

// ---- Start-up ----------------------------------------------------------------------------

TEST_F(SettingsTest, LoginAndTaskBarNeedTheTrayIcon) {
    auto model = viewModel();
    ASSERT_FALSE(model->showsTrayIcon());
    EXPECT_FALSE(model->trayOptionsEnabled());
    // Both requests come while the tray icon is off and must be dropped, not kept for later. The
    // login item's empty call list shows that the first one didn't even reach it.
    model->setOpensAtLogin(true);
    model->setHidesTaskBarEntry(true);
    EXPECT_FALSE(model->opensAtLogin());
    EXPECT_FALSE(model->hidesTaskBarEntry());
    EXPECT_TRUE(loginItem->calls.empty());

    model->setShowsTrayIcon(true);
    EXPECT_TRUE(model->trayOptionsEnabled());
    model->setOpensAtLogin(true);
    EXPECT_TRUE(model->opensAtLogin());
    EXPECT_TRUE(loginItem->registered);
    // The tray icon is stored under the menu bar icon's key, and the hidden task bar entry under
    // the Dock icon's, so the keys don't match the names used here.
    EXPECT_EQ(defaults->boolValue("startup.showMenuBarIcon"), true);
}

TEST_F(SettingsTest, TrayOffRemovesTheLoginEntryAndBringsTheTaskBarEntryBackFirst) {
    auto model = viewModel();
    model->setShowsTrayIcon(true);
    model->setOpensAtLogin(true);
    model->setHidesTaskBarEntry(true);
    ASSERT_TRUE(model->hidesTaskBarEntry());
    // Forgets the true that came from hiding the entry, so the list below holds just what turning
    // the tray off does.
    dockPolicy.clear();

    model->setShowsTrayIcon(false);
    EXPECT_FALSE(loginItem->registered);
    // A single false: the task bar entry is brought back once, without being hidden again on the
    // way.
    EXPECT_EQ(dockPolicy, std::vector<bool>{false});
    EXPECT_FALSE(model->hidesTaskBarEntry());
    EXPECT_FALSE(model->opensAtLogin());
    EXPECT_FALSE(model->showsTrayIcon());
    EXPECT_EQ(defaults->boolValue("startup.showMenuBarIcon"), false);
    EXPECT_EQ(defaults->boolValue("startup.hideDockIcon"), false);
}

TEST_F(SettingsTest, AnEntryThatCannotBeRemovedKeepsTheTrayOn) {
    auto model = viewModel();
    model->setShowsTrayIcon(true);
    model->setOpensAtLogin(true);
    // Set after the entry exists, so the removal is asked for and the entry is still there
    // afterwards.
    loginItem->refusesRemoval = true;
    QSignalSpy changed(model.get(), &SettingsViewModel::startupStateChanged);
    model->setShowsTrayIcon(false);
    EXPECT_GE(changed.count(), 1) << "the switch is told to read the store again";
    // The tray may go off only once the login entry is gone. As the entry stays, the tray icon,
    // the login switch and the stored value all keep their state.
    EXPECT_TRUE(model->showsTrayIcon());
    EXPECT_TRUE(model->opensAtLogin());
    EXPECT_EQ(defaults->boolValue("startup.showMenuBarIcon"), true);
}

// ---- Background helpers -------------------------------------------------------------------

TEST_F(SettingsTest, HelperSwitchAndStatusLineFollowTheRegistration) {
    struct Case {
        const char* name;
        HelperServiceStatus status;
        bool unresponsive;
        bool on;
        bool approval;
        const char* line;
    };
    // Waiting for approval counts as on, and so does a helper that doesn't respond; those two
    // differ from enabled in the status line, and waiting also in the approval. Not found reads
    // the same as not registered.
    const Case cases[] = {
        {"not registered", HelperServiceStatus::notRegistered, false, false, false,
         "Off. Items that need administrator rights stay where they are."},
        {"not found", HelperServiceStatus::notFound, false, false, false,
         "Off. Items that need administrator rights stay where they are."},
        {"enabled", HelperServiceStatus::enabled, false, true, false,
         "On. Items that need administrator rights go to the Trash too."},
        {"waiting", HelperServiceStatus::requiresApproval, false, true, true,
         "Waiting for an administrator to approve the helper."},
        {"silent", HelperServiceStatus::enabled, true, true, false,
         "Brisklet's secure removal helper isn't responding. Try again later."},
    };
    auto model = viewModel();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both values are set in each round, because the helper store carries the last case's
        // state over.
        helper->apply(c.status);
        helper->setUnresponsive(c.unresponsive);
        EXPECT_EQ(model->helperOn(), c.on);
        EXPECT_EQ(model->helperNeedsApproval(), c.approval);
        EXPECT_EQ(model->helperStatus(), c.line);
    }
}

TEST_F(SettingsTest, HelperSwitchRegistersAndApproveOpensTheApproval) {
    auto model = viewModel();
    helperManager->afterRegistering = HelperServiceStatus::requiresApproval;
    // The registration finishes later, so its result is awaited before the calls are compared.
    model->setHelperOn(true);
    ASSERT_TRUE(waitForSettings([&] { return model->helperNeedsApproval(); }));
    // Registering shows the approval once; the action shows it again.
    EXPECT_EQ(helperManager->calls, (std::vector<std::string>{"register", "openApprovalSettings"}));
    model->approveHelper();
    EXPECT_EQ(helperManager->calls,
              (std::vector<std::string>{"register", "openApprovalSettings", "openApprovalSettings"}));

    // Registering that ends as notRegistered counts as a failure. The status is put back first, so
    // the switch goes from off to on again and a new registration starts.
    helperManager->afterRegistering = HelperServiceStatus::notRegistered;
    helper->apply(HelperServiceStatus::notRegistered);
    model->setHelperOn(true);
    ASSERT_TRUE(waitForSettings([&] { return helper->lastRegistrationFailed(); }));
    EXPECT_FALSE(model->helperOn());
    // After a failed attempt this line takes the place of the plain "Off." text, although the
    // switch is off in both cases.
    EXPECT_EQ(model->helperStatus(), "The helper couldn't be turned on. Try again, and approve it when asked.");
}

// ---- Deleted-app reviews -------------------------------------------------------------------

TEST_F(SettingsTest, DeletedAppReviewsReadTheStoredSwitchAndFollowTheMonitor) {
    auto model = viewModel();
    EXPECT_FALSE(model->offersDeletedAppReviews());
    EXPECT_FALSE(model->deletedAppReviewsAvailable());
    // Without a monitor the switch shows the stored value, but it is not available.
    defaults->set("removedApps.offerLeftoverReview", true);
    EXPECT_TRUE(model->offersDeletedAppReviews());

    FakeReviewSwitch monitor;
    model->setRemovedApps(&monitor);
    EXPECT_TRUE(model->deletedAppReviewsAvailable());
    // Once a monitor is set its own state counts: it is off, so the stored true no longer shows.
    EXPECT_FALSE(model->offersDeletedAppReviews());
    model->setOffersDeletedAppReviews(true);
    // The request is passed on to the monitor once, and the view model then shows what the monitor
    // answers.
    EXPECT_EQ(monitor.calls, std::vector<bool>{true});
    EXPECT_TRUE(model->offersDeletedAppReviews());

    // The watcher notice turns reviews off elsewhere: the switch follows.
    QSignalSpy changed(model.get(), &SettingsViewModel::removedAppsStateChanged);
    monitor.setEnabled(false);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(model->offersDeletedAppReviews());
}

// ---- Staleness -----------------------------------------------------------------------------

TEST_F(SettingsTest, StalenessSegmentIsTheThresholdTheScansUse) {
    struct Case {
        std::optional<UserDefaults::Value> stored;
        int selected;
    };
    // A stored 0 is the Off choice and not a missing value. 45 is no segment and falls back to
    // 180, unlike the large-file size, which shows such a number as it is.
    const Case cases[] = {{std::nullopt, 180}, {0, 0}, {45, 180}, {365, 365}, {730, 730}};
    auto model = viewModel();
    EXPECT_EQ(settingsTitlesOf(model->stalenessChoices()),
              (QStringList{"30 days", "90 days", "180 days", "1 year", "2 years", "Off"}));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored->dump() : "(none)");
        if (c.stored)
            defaults->set("devTools.stalenessThreshold", *c.stored);
        else
            defaults->remove("devTools.stalenessThreshold");
        EXPECT_EQ(model->stalenessDays(), c.selected);
    }
    model->chooseStaleness(30);
    EXPECT_EQ(defaults->integerValue("devTools.stalenessThreshold"), 30);
    // 45 is not offered, so the 30 chosen just before stays in the defaults.
    model->chooseStaleness(45);
    EXPECT_EQ(defaults->integerValue("devTools.stalenessThreshold"), 30);
}

}  // namespace
}  // namespace vantorel::settings

#include "SettingsViewModelTest.moc"
