/*
 * Tests the link in the uninstaller's header that tells how many folders the apps come from, and
 * the popover behind it, in three layers. Plain functions for texts, symbols and visibility are
 * checked with tables of cases. The model is then run over a store filled with two apps in two
 * folders, where changes to the store must show up in the model's properties. Last, a QML window
 * joins header, model and popover, and is driven by mouse clicks. The model and popover tests
 * share fill(), which puts the store into the state where the link appears.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "Services/Store/StoreFixture.h"
#include "Views/Uninstaller/AppFoldersModel.h"
#include "Views/Uninstaller/AppFoldersRules.h"
#include "support/QmlHarness.h"
#include "ui/KitFixtures.h"

namespace vantorel::Uninstaller {
namespace {

using Folder = AppFolderSummary::Folder;
using FolderKind = AppFolderSummary::Kind;
using fixtures::AppearanceOverride;
using fixtures::QmlHarness;

// One is the only singular; zero takes the plural for the link, while a folder row says "No apps"
// instead.
TEST(AppFoldersRulesTest, TheLinkCountsFoldersAndEachRowItsApps) {
    EXPECT_EQ(appFoldersLinkText(1), "from 1 folder");
    EXPECT_EQ(appFoldersLinkText(3), "from 3 folders");
    EXPECT_EQ(appFoldersLinkText(0), "from 0 folders");

    struct CountCase {
        bool isAvailable;
        int appCount;
        const char* text;
    };
    // Availability is decided before the count: an unavailable folder with 5 apps reads "Not
    // connected", just as one with 0 does, so a remembered number is not presented as current.
    for (const auto& [available, count, text] :
         {CountCase{false, 5, "Not connected"}, CountCase{false, 0, "Not connected"}, CountCase{true, 0, "No apps"},
          CountCase{true, 1, "1 app"}, CountCase{true, 3, "3 apps"}}) {
        const Folder folder{"/media/Stick/Applications", "Stick", FolderKind::drive, count, available};
        EXPECT_EQ(appFolderCountText(folder), text) << available << " " << count;
    }
}

TEST(AppFoldersRulesTest, OnlyDrivesAndAddedFoldersShowTheirPathAndADriveItsOwnSymbol) {
    // Taken from the running account, because the path line shortens this very prefix to "~": home
    // + "/Games" becomes "~/Games", while the drive's path lies outside it and stays complete.
    const auto home = QDir::homePath().toStdString();
    struct PathCase {
        Folder folder;
        // nullopt means that the row has no path line, which is the case for built-in folders.
        std::optional<std::string> pathLine;
        const char* symbol;
    };
    const PathCase cases[] = {
        {{home + "/Applications", "Applications", FolderKind::builtIn, 4, true}, std::nullopt, "folder"},
        {{home + "/Games", "Games", FolderKind::added, 1, true}, "~/Games", "folder"},
        {{"/media/Stick/Applications", "Stick", FolderKind::drive, 2, true},
         "/media/Stick/Applications",
         "externaldrive"},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(appFolderPathLine(test.folder), test.pathLine) << test.folder.path;
        EXPECT_EQ(appFolderSymbol(test.folder.kind), test.symbol) << test.folder.path;
    }
}

TEST(AppFoldersRulesTest, TheLinkShowsOnlyOnInstalledAppsWithAppsAndASummaryWorthIt) {
    using Tab = KestroStore::Tab;
    // The four summaries separate the reasons for a link: an added folder is enough even with 0
    // apps, a drive needs at least one app, and built-in folders alone never suffice.
    const AppFolderSummary builtInOnly{{{"/Applications", "Applications", FolderKind::builtIn, 3, true}}};
    const AppFolderSummary withAdded{{{"/Applications", "Applications", FolderKind::builtIn, 3, true},
                                      {"/home/u/Games", "Games", FolderKind::added, 0, true}}};
    const AppFolderSummary withEmptyDrive{{{"/media/Stick/Applications", "Stick", FolderKind::drive, 0, true}}};
    const AppFolderSummary withDriveApps{{{"/media/Stick/Applications", "Stick", FolderKind::drive, 2, true}}};
    struct LinkCase {
        Tab tab;
        UninstallSection section;
        bool hasApps;
        const AppFolderSummary* summary;
        bool shows;
    };
    // The first two rows show the link. The others each spoil one condition: the summary, the
    // presence of apps, the section or the tab.
    const LinkCase cases[] = {
        {Tab::uninstaller, UninstallSection::installedApps, true, &withAdded, true},
        {Tab::uninstaller, UninstallSection::installedApps, true, &withDriveApps, true},
        {Tab::uninstaller, UninstallSection::installedApps, true, &withEmptyDrive, false},
        {Tab::uninstaller, UninstallSection::installedApps, true, &builtInOnly, false},
        {Tab::uninstaller, UninstallSection::installedApps, false, &withAdded, false},
        {Tab::uninstaller, UninstallSection::leftovers, true, &withAdded, false},
        {Tab::uninstaller, UninstallSection::commandLineTools, true, &withAdded, false},
        {Tab::largeFiles, UninstallSection::installedApps, true, &withAdded, false},
    };
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        const auto& test = cases[k];
        // The rows have no name of their own, so the index identifies a failing one.
        EXPECT_EQ(showsAppFoldersLink(test.tab, test.section, test.hasApps, *test.summary), test.shows) << "case " << k;
    }
}

// The link and popover over a store of a temporary home whose apps lie in
// the home Applications folder and in one folder the user added.
class AppFoldersModelTest : public vantorel::testing::StoreTest {
protected:
    void SetUp() override {
        store = makeStore();
        games = home.makeFolder("Games");
        std::filesystem::create_directories(home.path("Applications"));
    }

    // Builds only a record; no bundle is written to disk. The folder part of bundleURL is what
    // places the app in one of the folders.
    InstalledApp app(const std::filesystem::path& folder, const std::string& name, int64_t bytes) const {
        InstalledApp made;
        made.name = name;
        made.bundleURL = folder / (name + ".app");
        made.bundleSizeBytes = bytes;
        return made;
    }

    // Can be called twice in one test to move the store between states. Both apps are set either
    // way; without the added folder, Chess still lies in Games but that folder is no longer among
    // the roots.
    void fill(bool withAddedFolder) {
        AppFolderPaths paths;
        const auto applications = home.path("Applications").string();
        paths.roots = {applications};
        paths.builtIn = {applications};
        if (withAddedFolder) {
            paths.roots.push_back(games.string());
            paths.added = {games.string()};
        }
        store->setAppFolderPaths(paths);
        // The sizes add up to 502,000,000 bytes, which the subtitle shows as "502 MB" in decimal
        // units; Chess alone gives "500 MB".
        const std::vector<InstalledApp> apps{app(home.path("Applications"), "Tally", 2'000'000),
                                             app(games, "Chess", 500'000'000)};
        store->setInstalledApps(apps);
        // The removable bytes are keyed by app id and set here to the bundle size, so the totals
        // can be worked out from the two sizes above.
        KestroStore::BytesByID bytes;
        for (const auto& one : apps) bytes[one.id()] = one.bundleSizeBytes;
        store->setRemovableBytesByAppID(bytes);
        store->setHasCompletedInstalledAppsScan(true);
        store->setSelectedTab(KestroStore::Tab::uninstaller);
    }

    std::unique_ptr<KestroStore> store;
    std::filesystem::path games;
};

TEST_F(AppFoldersModelTest, TheLinkSplitsTheSubtitleAndGoesWithTheSectionOrWithoutAddedFolders) {
    AppFoldersModel model;
    // The store is attached while still empty and filled afterwards, so the expectations below
    // also prove that the model follows later changes.
    model.setStore(store.get());
    fill(true);
    ASSERT_TRUE(model.showsLink());
    EXPECT_EQ(model.linkText(), "from 2 folders");
    EXPECT_EQ(model.subtitleLead(), "2 apps");
    EXPECT_EQ(model.subtitleTail(), "· 502 MB");
    // The id is the same as that of the stored Chess although the size passed here is 0, so an app
    // can be selected without looking it up. The tail then gains the selected count and switches
    // from the total to the selected size.
    store->setSelectedAppIDs({app(games, "Chess", 0).id()});
    EXPECT_EQ(model.subtitleTail(), "· 1 selected · 500 MB");
    const auto folders = model.folders();
    ASSERT_EQ(folders.size(), 2);
    // The folders come in the order of the roots: Applications first, then the added Games.
    EXPECT_EQ(folders[1].toMap().value("name"), "Games");
    EXPECT_EQ(folders[1].toMap().value("pathLine"), "~/Games");
    EXPECT_EQ(folders[1].toMap().value("countText"), "1 app");
    // A missing path line reaches QML as an empty string.
    EXPECT_EQ(folders[0].toMap().value("pathLine"), "");

    store->setUninstallSection(UninstallSection::leftovers);
    EXPECT_FALSE(model.showsLink());
    store->setUninstallSection(UninstallSection::installedApps);
    EXPECT_TRUE(model.showsLink());
    // With only the built-in folder left the link goes, and the lead goes with it, since the
    // subtitle is split only to make room for the link.
    fill(false);
    EXPECT_FALSE(model.showsLink());
    EXPECT_EQ(model.subtitleLead(), "");
}

TEST_F(AppFoldersModelTest, ARefusalStaysUntilAFolderIsAcceptedAndSettingsTakesOverTheWindow) {
    AppFoldersModel model;
    model.setStore(store.get());
    fill(true);
    // A file in place of a folder is what provokes the refusal.
    const auto file = home.tree().writeFile("Documents/notes.txt", "text");
    model.addFolder(QUrl::fromLocalFile(QString::fromStdString(file.string())));
    // The answer arrives asynchronously, so the test waits for it. It checks only that there is a
    // message, leaving the wording free.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.message().isEmpty(); }, 5000));
    const auto refusal = model.message();

    // Accepting a real folder is what clears the earlier message; the old text is kept just for
    // the failure output.
    model.addFolder(QUrl::fromLocalFile(QString::fromStdString(home.makeFolder("Tools").string())));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.message().isEmpty(); }, 5000)) << refusal.toStdString();

    model.openSettings();
    EXPECT_EQ(store->selectedTab(), KestroStore::Tab::settings);
}

QString appFoldersShotFolder() {
    QDir folder(QStringLiteral(VANTOREL_SCREENSHOTS_DIR));
    folder.mkpath(QStringLiteral("."));
    return folder.absolutePath();
}

// The link in a header-sized strip of a window; the popover opens into the
// window below it.
class AppFoldersPopoverTest : public AppFoldersModelTest, public ::testing::WithParamInterface<const char*> {
protected:
    // The QML in the window reads the store through its model, so the window has to go before the
    // store.
    void TearDown() override {
        window_.reset();
        store.reset();
    }

    void show() {
        // The fixture's unique_ptr keeps ownership of the store; the engine must not delete it
        // after it has been handed to QML.
        QQmlEngine::setObjectOwnership(store.get(), QQmlEngine::CppOwnership);
        // The header receives the subtitle in three pieces: lead, link and tail. The link is a
        // Component that the header instantiates, and null takes it away when showsLink is false.
        // The model is created by QML here, unlike in the model tests, and gets its store through
        // a binding.
        window_ = harness_.create(
            QStringLiteral(R"(import QtQuick
import QtQuick.Window
import Vantorel
Window {
    id: window
    required property QtObject store
    visible: true
    color: AppColors.surfaceBase
    AppSectionPageHeader {
        objectName: "header"
        width: parent.width
        title: "App Uninstaller"
        subtitle: folders.subtitleLead
        subtitleAccessory: folders.showsLink ? link : null
        subtitleTail: folders.subtitleTail
    }
    AppFoldersModel {
        id: folders
        objectName: "folders"
        store: window.store
    }
    Component {
        id: link
        AppFoldersHeaderLink {
            model: folders
        }
    }
})"),
            {{"store", QVariant::fromValue(static_cast<QObject*>(store.get()))}, {"width", 720}, {"height", 460}});
        ASSERT_TRUE(window_);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
        QmlHarness::process(100);
    }

    QQuickWindow* window() { return qobject_cast<QQuickWindow*>(window_.get()); }
    // A popup draws in the window's overlay, a child of the content item.
    QQuickItem* shown(const QString& name) { return QmlHarness::shownItem(window()->contentItem(), name); }
    void click(QQuickItem* item) {
        ASSERT_TRUE(item);
        // The click goes to the item's centre in scene coordinates, which for a Qt Quick window
        // are also the window's own, so items inside the popup are hit as well.
        QTest::mouseClick(window(), Qt::LeftButton, {},
                          item->mapToScene({item->width() / 2, item->height() / 2}).toPoint());
        // Runs the event loop for a while so that the popover can finish opening or closing before
        // the next look at it.
        QmlHarness::process(250);
    }
    // Found by objectName, since the QML document owns the model and the fixture holds no pointer
    // to it.
    AppFoldersModel* model() { return window_->findChild<AppFoldersModel*>(QStringLiteral("folders")); }

private:
    QmlHarness harness_;
    std::unique_ptr<QObject> window_;
};

TEST_P(AppFoldersPopoverTest, TheLinkOpensThePopoverWithARowPerFolderAndARefusalUnderTheList) {
    AppearanceOverride appearance(QString::fromLatin1(GetParam()), true);
    fill(true);
    show();
    auto* link = shown(QStringLiteral("appFoldersLink"));
    ASSERT_TRUE(link);
    // A link without width would count as shown and yet leave nothing to see or click.
    EXPECT_EQ(link->property("implicitWidth").toReal() > 0, true);
    click(link);
    ASSERT_TRUE(shown(QStringLiteral("appFoldersPopover.addFolder")));
    EXPECT_TRUE(shown(QStringLiteral("appFoldersPopover.count.Games")));
    EXPECT_TRUE(shown(QStringLiteral("appFoldersPopover.path.Games")));
    // Checked before the refusal, so that finding the message afterwards proves that the refusal
    // brought it up.
    EXPECT_FALSE(shown(QStringLiteral("appFoldersPopover.message")));

    const auto file = home.tree().writeFile("Documents/notes.txt", "text");
    // Calls the model directly and so bypasses the button, keeping any folder dialog out of the
    // test; the open popover must still pick up the message through its bindings.
    model()->addFolder(QUrl::fromLocalFile(QString::fromStdString(file.string())));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model()->message().isEmpty(); }, 5000));
    QmlHarness::process(200);
    EXPECT_TRUE(shown(QStringLiteral("appFoldersPopover.message")));
    // Taken while the popover is open with the message under the list, so the saved picture shows
    // both.
    const QImage image = window()->grabWindow();
    ASSERT_FALSE(image.isNull());
    EXPECT_TRUE(image.save(QStringLiteral("%1/uninstaller-folders-popover-%2.png")
                               .arg(appFoldersShotFolder(), QString::fromLatin1(GetParam()))));

    // The settings button closes the popover, then shows the settings.
    click(shown(QStringLiteral("appFoldersPopover.openSettings")));
    EXPECT_EQ(store->selectedTab(), KestroStore::Tab::settings);
    EXPECT_FALSE(shown(QStringLiteral("appFoldersPopover.addFolder")));
}

// Each appearance runs the whole interaction again and saves its own file, ending in "-light" or
// "-dark".
INSTANTIATE_TEST_SUITE_P(Appearances, AppFoldersPopoverTest, ::testing::Values("light", "dark"));

}  // namespace
}  // namespace vantorel::Uninstaller
