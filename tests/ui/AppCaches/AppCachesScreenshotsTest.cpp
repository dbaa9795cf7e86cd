/*
 * Renders the caches tab in four store states and two appearances and saves each picture as a PNG.
 * The pictures are not compared with anything: a run fails when a window cannot be shown, grabbed
 * or saved, and judging the look is left to a person. For each state the test rebuilds the store,
 * fills it, shows a new window over it and grabs that window.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <functional>

#include "ui/AppCaches/AppCachesViewFixture.h"
#include "ui/KitFixtures.h"

namespace vantorel::AppCaches {
namespace {

using fixtures::AppearanceOverride;
using fixtures::QmlHarness;

// The folder comes from a build-time definition. mkpath(".") creates it with its parents and also
// succeeds when it already exists.
QString outputFolder() {
    QDir folder(QStringLiteral(VANTOREL_SCREENSHOTS_DIR));
    folder.mkpath(QStringLiteral("."));
    return folder.absolutePath();
}

class AppCachesScreenshots : public AppCachesViewFixture, public ::testing::WithParamInterface<const char*> {
public:
    // One row per look: a long explanation, an overridden and ticked row, a check-first row and a
    // row whose size is pending. The filter is set to "all" because the default, "safe", would
    // leave Xcode out.
    void fillLive() {
        defaults->set("filter.appCaches", "all");
        auto installer = finding("macOS Installer", SafetyLevel::safe, 12'400'000'000,
                                 "Leftovers of a system update that finished installing.");
        // Swaps the location that finding() derived from the app name for one whose folder is
        // called "macOS Install Data".
        installer = installer.withLocations(
            {{home.path("Library/Caches/macOS Install Data"), 12'400'000'000, Date{}, "macOS Install Data"}});
        auto slack = finding("Slack", SafetyLevel::safe, 2'300'000'000);
        auto xcode = finding("Xcode", SafetyLevel::medium, 850'000'000,
                             "Build products and indexes. Xcode makes them again on the next build, which takes "
                             "longer the first time. Projects you open often will rebuild their index too.");
        auto spotify = finding("Spotify", SafetyLevel::safe, 420'000'000);
        store->setCacheItems({installer, slack, xcode, spotify});
        store->setUserOverridePaths({slack.standardizedPaths().front()});
        store->setPendingCacheSizePaths({spotify.standardizedPaths().front()});
        store->setCacheSelected(slack.id(), true);
    }
    void fillSaved() {
        defaults->set("filter.appCaches", "all");
        LastScanRows saved;
        saved.cacheItems = {finding("Google Chrome", SafetyLevel::safe, 1'800'000'000),
                            finding("Discord", SafetyLevel::medium, 640'000'000)};
        store->setLastScanRows(saved);
        store->setCacheItems({finding("Slack", SafetyLevel::safe, 2'300'000'000)});
    }
    // The phase matters: after a completed scan the empty page shows a different text than before
    // any scan.
    void fillEmpty() { store->setScanPhase(KestroStore::ScanPhase::completed); }
    // There is a row, but its medium level does not pass the "safe" filter, so the page for an
    // empty filter shows.
    void fillFilteredEmpty() {
        defaults->set("filter.appCaches", "safe");
        store->setCacheItems({finding("Xcode", SafetyLevel::medium, 850'000'000)});
    }
};

TEST_P(AppCachesScreenshots, RenderEachStateOfTheList) {
    const QString mode = QString::fromLatin1(GetParam());
    AppearanceOverride appearance(mode, true);
    struct Sample {
        const char* name;
        std::function<void(AppCachesScreenshots&)> fill;
    };
    // Each name becomes part of a file name, so it has to be unique or a later picture overwrites
    // an earlier one.
    const Sample samples[] = {
        {"appcaches-live", &AppCachesScreenshots::fillLive},
        {"appcaches-saved", &AppCachesScreenshots::fillSaved},
        {"appcaches-empty", &AppCachesScreenshots::fillEmpty},
        {"appcaches-filtered-empty", &AppCachesScreenshots::fillFilteredEmpty},
    };
    for (const auto& sample : samples) {
        SCOPED_TRACE(sample.name);
        // The samples share one fixture object, so it is reset by hand. TearDown drops the window
        // before the store it binds to, and SetUp then makes a fresh store.
        TearDown();
        SetUp();
        sample.fill(*this);
        show();
        QmlHarness::process(400);
        const QImage image = window()->grabWindow();
        ASSERT_FALSE(image.isNull());
        // For example "appcaches-live-dark.png".
        const QString path = QStringLiteral("%1/%2-%3.png").arg(outputFolder(), QString::fromLatin1(sample.name), mode);
        EXPECT_TRUE(image.save(path)) << path.toStdString();
    }
}

// Two modes times four samples give eight pictures.
INSTANTIATE_TEST_SUITE_P(Appearances, AppCachesScreenshots, ::testing::Values("light", "dark"));

}  // namespace
}  // namespace vantorel::AppCaches
