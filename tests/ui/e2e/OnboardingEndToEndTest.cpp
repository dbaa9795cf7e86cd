#include <gtest/gtest.h>

#include <cstdio>

#include <QTest>

#include <chrono>
#include <set>

#include <nlohmann/json.hpp>

#include "EndToEndSupport.h"
#include "support/FixtureTree.h"

namespace vantorel::e2e {
namespace {

using namespace std::chrono_literals;

// A new user's first start: the launch intro, onboarding, and the window.
class OnboardingEndToEnd : public EndToEnd {
protected:
    // The road's caches: two Safe ones of 3.4 MB and 2.0 MB, one to Check
    // First and one nobody knows.
    struct Caches {
        fs::path safeOne, safeTwo, checkFirst, notSure;
    };
    static Caches writeCaches(const fs::path& home) {
        fixtures::FixtureTree tree(home);
        const fs::path caches = "Library/Caches";
        tree.writePatternedFile((caches / "com.spotify.client/Data/offline.bnk").string(), 3'000'000, 1);
        tree.writePatternedFile((caches / "com.spotify.client/Data/index.dat").string(), 400'000, 2);
        tree.writePatternedFile((caches / "com.tinyspeck.slackmacgap/Cache.db").string(), 2'000'000, 3);
        tree.writePatternedFile((caches / "com.getdropbox.dropbox/sync/cache.bin").string(), 1'500'000, 4);
        tree.writePatternedFile((caches / "com.example.mysterytool/blob.dat").string(), 900'000, 5);
        return {home / caches / "com.spotify.client", home / caches / "com.tinyspeck.slackmacgap",
                home / caches / "com.getdropbox.dropbox", home / caches / "com.example.mysterytool"};
    }

    // The original paths of everything in the home's Trash, each with its
    // stored copy present.
    static std::set<std::string> trashedPaths(const fs::path& home) {
        std::set<std::string> trashed;
        const auto trash = home / ".local/share/Trash";
        if (!fs::exists(trash / "info")) return trashed;
        for (const auto& info : fs::directory_iterator(trash / "info")) {
            EXPECT_EQ(info.path().extension(), ".trashinfo");
            EXPECT_TRUE(fs::exists(trash / "files" / info.path().stem())) << info.path();
            trashed.insert(trashInfoPath(info.path()));
        }
        return trashed;
    }

    static int shownFindings(AppDriver& app) {
        return static_cast<int>(app.shownNames(QStringLiteral("onboarding.finding.")).size());
    }
};

TEST_F(OnboardingEndToEnd, AFreshHomeGoesFromTheIntroThroughOnboardingToTheWindowAndTheTrash) {
    const auto runFolder = freshRunFolder("onboarding-first-run");
    const auto home = runFolder / "home";
    const auto caches = writeCaches(home);
    const auto checkFirstBefore = contentsOf(caches.checkFirst);
    const auto notSureBefore = contentsOf(caches.notSure);

    AppDriver app(runFolder);
    const auto environment = app.environment(home);
    ASSERT_TRUE(app.start(QStringLiteral(VANTOREL_EXECUTABLE), {}, environment)) << app.output().toStdString();

    // 1. The intro covers the window; Escape ends it on the welcome. It lasts
    // about two seconds: on a machine loaded enough to start the window
    // slower than that, the test sees only its end (its Escape is also the
    // intro's window test's).
    if (app.isShown(QStringLiteral("launchIntro"))) {
        ASSERT_TRUE(app.screenshot(QStringLiteral("00-intro.png")));
        ASSERT_TRUE(app.key(QStringLiteral("Escape")));
        ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(QStringLiteral("onboarding.welcome")); }, 2s));
    } else {
        std::fprintf(stderr, "the intro had ended before the first look\n");
        ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(QStringLiteral("onboarding.welcome")); }, 30s));
    }
    EXPECT_FALSE(app.isShown(QStringLiteral("launchIntro")));
    EXPECT_FALSE(app.find(QStringLiteral("nav.appCaches")).has_value()) << "the window's content waits behind";
    QTest::qWait(600);  // the step has faded in
    ASSERT_TRUE(app.screenshot(QStringLiteral("01-welcome.png")));

    // 2. Return is "Get started": the findings arrive one by one.
    ASSERT_TRUE(app.key(QStringLiteral("Return")));
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(QStringLiteral("onboarding.firstScan")); }, 30s));
    // A loaded machine may read the list less often than a finding is
    // revealed, so the count is watched as it grows, not at every step (the
    // pacing itself is the reveal controller's test).
    ASSERT_TRUE(AppDriver::waitFor([&] { return shownFindings(app) >= 1; }, 150s)) << shownFindings(app);
    ASSERT_TRUE(app.screenshot(QStringLiteral("02-first-scan.png")));
    ASSERT_TRUE(AppDriver::waitFor([&] { return shownFindings(app) >= 2; }, 30s)) << shownFindings(app);

    // 3. The results.
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(QStringLiteral("onboarding.results")); }, 60s));
    EXPECT_EQ(app.text(QStringLiteral("onboarding.results.total")), "5.4 MB");
    EXPECT_EQ(app.text(QStringLiteral("onboarding.results.subtitle")), "ready to clean on this computer");
    EXPECT_EQ(app.shownNames(QStringLiteral("onboarding.results.category.")),
              QStringList{QStringLiteral("onboarding.results.category.appCaches")});
    EXPECT_EQ(app.text(QStringLiteral("categoryTitle")), "App caches");
    EXPECT_EQ(app.text(QStringLiteral("categorySize")), "5.4 MB");
    EXPECT_EQ(app.text(QStringLiteral("onboarding.clean.title")), "Move 5.4 MB to Trash");
    QTest::qWait(600);  // the step has faded in
    ASSERT_TRUE(app.screenshot(QStringLiteral("03-results.png")));

    // 4. Return moves them to the Trash; the overlay follows.
    ASSERT_TRUE(app.key(QStringLiteral("Return")));
    ASSERT_TRUE(AppDriver::waitFor(
        [&] {
            return app.text(QStringLiteral("onboarding.clean.title")) == "Moving to Trash..." ||
                   app.isShown(QStringLiteral("onboarding.celebration.content"));
        },
        30s));
    ASSERT_TRUE(app.screenshot(QStringLiteral("04-cleaning.png")));
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(QStringLiteral("onboarding.celebration.done")); }, 60s));
    EXPECT_EQ(app.text(QStringLiteral("onboarding.celebration.done")), "Done");
    QTest::qWait(600);  // the step has faded in
    ASSERT_TRUE(app.screenshot(QStringLiteral("05-overlay.png")));

    // 5. "Done" hands over to the window.
    ASSERT_TRUE(app.click(QStringLiteral("onboarding.celebration.done")));
    ASSERT_TRUE(hasSidebar(app)) << "the window opened without its sidebar";
    ASSERT_TRUE(AppDriver::waitFor([&] { return !app.find(QStringLiteral("onboarding")).has_value(); }, 30s));
    QTest::qWait(600);  // the step has faded in
    ASSERT_TRUE(app.screenshot(QStringLiteral("06-window.png")));

    // On disk: both Safe folders in the Trash, listed alike by trash-list;
    // nothing else touched; one history entry; onboarding stored as done.
    const auto trashed = trashedPaths(home);
    EXPECT_EQ(trashed, (std::set<std::string>{caches.safeOne.string(), caches.safeTwo.string()}));
    EXPECT_FALSE(fs::exists(caches.safeOne));
    EXPECT_FALSE(fs::exists(caches.safeTwo));
    const auto listed = run(QStringLiteral("trash-list"), {}, environment);
    ASSERT_EQ(listed.exitCode, 0) << listed.output.toStdString();
    std::set<std::string> listedPaths;
    for (const auto& line : listed.output.split('\n', Qt::SkipEmptyParts))
        listedPaths.insert(line.section(' ', 2).toStdString());  // "date time path"
    EXPECT_EQ(listedPaths, trashed);
    EXPECT_EQ(contentsOf(caches.checkFirst), checkFirstBefore);
    EXPECT_EQ(contentsOf(caches.notSure), notSureBefore);
    const auto history = historyOf(home);
    ASSERT_TRUE(history.contains("entries")) << history.dump();
    EXPECT_EQ(history["entries"].size(), 1u);
    const auto defaults = defaultsOf(home, [](const nlohmann::json& stored) {
        return stored.value("hasCompletedOnboarding", false) && !stored.value("onboarding.pendingCelebration", false) &&
               !stored.value("onboarding.pendingDeeperScan", false);
    });
    EXPECT_EQ(defaults.value("hasCompletedOnboarding", false), true) << defaults.dump();
    EXPECT_EQ(defaults.value("onboarding.pendingCelebration", false), false) << defaults.dump();
    EXPECT_EQ(defaults.value("onboarding.pendingDeeperScan", false), false) << defaults.dump();

    // 6. A restart without input: the intro ends by itself and the window
    // opens on its content; no onboarding item ever shows.
    app.stop();
    AppDriver again(runFolder);
    ASSERT_TRUE(again.start(QStringLiteral(VANTOREL_EXECUTABLE), {}, again.environment(home)))
        << again.output().toStdString();
    bool sawOnboarding = false;
    const bool reachedWindow = AppDriver::waitFor(
        [&] {
            sawOnboarding = sawOnboarding || !again.shownNames(QStringLiteral("onboarding")).isEmpty();
            return again.isShown(QStringLiteral("nav.appCaches"));
        },
        30s);
    ASSERT_TRUE(reachedWindow) << "the second start never reached the window";
    EXPECT_FALSE(sawOnboarding);
    EXPECT_FALSE(again.isShown(QStringLiteral("launchIntro")));
    ASSERT_TRUE(again.screenshot(QStringLiteral("07-second-start.png")));
}

TEST_F(OnboardingEndToEnd, TheReviewExitEndsTheFirstCleanupInTheWindowWithTheOnboardingCelebration) {
    const auto runFolder = freshRunFolder("onboarding-review");
    const auto home = runFolder / "home";
    const auto caches = writeCaches(home);

    AppDriver app(runFolder);
    const auto environment = app.environment(home);
    ASSERT_TRUE(app.start(QStringLiteral(VANTOREL_EXECUTABLE), {}, environment)) << app.output().toStdString();
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(QStringLiteral("onboarding.welcome")); }, 30s));
    ASSERT_TRUE(app.click(QStringLiteral("onboarding.getStarted")));
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(QStringLiteral("onboarding.results")); }, 90s));
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.text(QStringLiteral("onboarding.results.total")) == "5.4 MB"; }));

    // "Review everything first" opens App Caches on "All".
    ASSERT_TRUE(app.click(QStringLiteral("onboarding.review")));
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(QStringLiteral("appCachesView")); }, 30s));
    ASSERT_TRUE(AppDriver::waitFor([&] { return !app.find(QStringLiteral("onboarding")).has_value(); }, 30s));
    auto defaults = defaultsOf(home, [](const nlohmann::json& stored) {
        return stored.value("filter.appCaches", std::string()) == "all" &&
               stored.value("onboarding.pendingCelebration", false);
    });
    EXPECT_EQ(defaults.value("filter.appCaches", std::string()), "all") << defaults.dump();
    EXPECT_EQ(defaults.value("onboarding.pendingCelebration", false), true) << defaults.dump();
    ASSERT_TRUE(app.screenshot(QStringLiteral("00-review.png")));

    // Select All Safe, Clean Selected, Return: the onboarding celebration.
    // The launch scans have run once the window took over.
    ASSERT_TRUE(
        AppDriver::waitFor([&] { return app.text(QStringLiteral("navAccessory.appCaches")).contains(aSize); }, 90s));
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(QStringLiteral("selectAllSafe")); }, 30s));
    ASSERT_TRUE(app.click(QStringLiteral("selectAllSafe")));
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(QStringLiteral("selectAllSafe.checkFirstLink")); }));
    ASSERT_TRUE(app.click(QStringLiteral("header.primaryButton")));
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(QStringLiteral("deletionConfirmationSheet")); }));
    EXPECT_EQ(app.text(QStringLiteral("deletionConfirmationSheet.confirm")), "Move 2 to Trash");
    ASSERT_TRUE(app.screenshot(QStringLiteral("01-confirmation.png")));
    ASSERT_TRUE(app.key(QStringLiteral("Return")));
    ASSERT_TRUE(AppDriver::waitFor([&] { return !app.isShown(QStringLiteral("deletionConfirmationSheet")); }, 30s));
    ASSERT_TRUE(app.screenshot(QStringLiteral("02-confirmed.png")));
    const bool celebrated =
        AppDriver::waitFor([&] { return app.isShown(QStringLiteral("onboardingCelebration.continue")); }, 60s);
    ASSERT_TRUE(app.screenshot(QStringLiteral("03-after-cleanup.png")));
    ASSERT_TRUE(celebrated) << app.output().toStdString();
    ASSERT_TRUE(
        AppDriver::waitFor([&] { return app.text(QStringLiteral("onboardingCelebration.figure")) == "5.4 MB"; }, 30s))
        << app.text(QStringLiteral("onboardingCelebration.figure")).toStdString();
    EXPECT_EQ(app.text(QStringLiteral("onboardingCelebration.caption")), "moved to trash, not yet reclaimed");
    EXPECT_FALSE(app.isShown(QStringLiteral("cleanupOverlay")));
    EXPECT_FALSE(app.isShown(QStringLiteral("receiptSheet")));
    ASSERT_TRUE(app.screenshot(QStringLiteral("04-onboarding-celebration.png")));

    // "Continue" stores false; the folders are in the Trash.
    ASSERT_TRUE(app.click(QStringLiteral("onboardingCelebration.continue")));
    ASSERT_TRUE(AppDriver::waitFor([&] { return !app.isShown(QStringLiteral("onboardingCelebration")); }, 30s));
    QTest::qWait(300);
    EXPECT_FALSE(app.isShown(QStringLiteral("receiptSheet")));
    defaults = defaultsOf(
        home, [](const nlohmann::json& stored) { return !stored.value("onboarding.pendingCelebration", true); });
    EXPECT_EQ(defaults.value("onboarding.pendingCelebration", true), false) << defaults.dump();
    EXPECT_EQ(trashedPaths(home), (std::set<std::string>{caches.safeOne.string(), caches.safeTwo.string()}));
}

}  // namespace
}  // namespace vantorel::e2e
