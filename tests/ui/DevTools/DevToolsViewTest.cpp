/*
 * Drives the dev tools page in a real window and checks what it draws, then saves pictures of its
 * states in light and dark. A fill method writes one state into the shared store and, where
 * needed, the filter default. A test then shows the view, lets the event loop run and looks up
 * items by object name to read their geometry or click them. Waiting between a change and its
 * check matters, because rows and cards move on springs.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <algorithm>
#include <functional>

#include "Views/Kit/BrandIconService.h"
#include "ui/DevTools/DevToolsViewFixture.h"
#include "ui/KitFixtures.h"

namespace vantorel::DevTools {
namespace {

using fixtures::AppearanceOverride;
using fixtures::QmlHarness;

// Decimal megabytes: 820 * devViewMB is 820,000,000 bytes. The 64-bit type matters, as 6'800 *
// devViewMB is 6.8 billion and would not fit in 32 bits.
constexpr int64_t devViewMB = 1'000'000;

// Creates the folder with any missing parents, since saving an image does not create directories;
// an existing folder is left as it is.
QString devScreenshotFolder() {
    QDir folder(QStringLiteral(VANTOREL_SCREENSHOTS_DIR));
    folder.mkpath(QStringLiteral("."));
    return folder.absolutePath();
}

// The fill methods are public because the screenshot test takes their addresses through
// DevToolsScreenshots, which protected access would not allow from its generated test class.
class DevToolsView : public DevToolsViewFixture {
public:
    // An empty size stands for a device whose size on disk is not known, as with the iPad Air
    // below.
    SimulatorDevice simulator(const std::string& id, const std::string& name, std::optional<int64_t> size) const {
        SimulatorDevice device;
        device.id = id;
        device.deviceName = name;
        device.sizeOnDisk = size;
        device.folderURL = home.path("Library/Developer/CoreSimulator/Devices/" + id);
        device.safetyInfo = SafetyInfo{SafetyLevel::safe, name, "A simulator you have not opened in months.", "", {}};
        return device;
    }
    SimulatorRuntime runtime(const std::string& id, const std::string& name, int64_t bytes) const {
        SimulatorRuntime made;
        made.id = id;
        made.build = "21A5268";
        made.sizeBytes = bytes;
        made.safetyInfo = SafetyInfo{SafetyLevel::medium, name, "No simulator uses this runtime.", "", {}};
        return made;
    }

    // The three projects carry two, one and no project types, so their badge columns have
    // different content. Tests read php-site back as group 2 and expect one click on its box to
    // select it, so keep it last and unselected.
    void fillLive() {
        defaults->set(std::string(filterKey), std::string("all"));
        store->setDevTools(
            {tool("npm", SafetyLevel::safe, 820 * devViewMB), tool("Gradle", SafetyLevel::medium, 1'400 * devViewMB)});
        store->setSimulatorDevices(
            {simulator("A1", "iPhone 15 Pro", 2'100 * devViewMB), simulator("B2", "iPad Air", {})});
        store->setSimulatorRuntimes({runtime("ios17", "iOS 17.0", 6'800 * devViewMB)});
        auto web = project("web-shop", {ProjectType::node, ProjectType::rust},
                           {{"node_modules", "Node packages", SafetyLevel::safe, 640 * devViewMB},
                            {"target", "Rust build output", SafetyLevel::safe, 1'200 * devViewMB}});
        auto app = project("ios-app", {ProjectType::swiftPackage},
                           {{".build", "Swift build products", SafetyLevel::medium, 300 * devViewMB}});
        app.artifacts[0].checkFirstReason = ProjectCheckFirstReason::usedRecently;
        // Beside uncommitted work: held at Check First, as the store holds it.
        auto php = project("php-site", {}, {{"vendor", "Composer packages", SafetyLevel::medium, 90 * devViewMB}});
        php.artifacts[0].gitStatus = GitWorktreeStatus::dirty;
        store->setProjectGroups({web, app, php});
        // Must follow setProjectGroups: the two indexes name the group and the artefact within it,
        // here the node_modules of web-shop.
        store->setProjectArtifactSelected(0, 0, true);
    }
    // Looks up each row just before toggling it, because opening a card adds rows and shifts the
    // ones below. It toggles rather than opens, so a second call would close the cards again.
    // Callers show the view first.
    void expandAll() {
        for (const auto& group : store->projectGroups())
            viewModel()->toggleExpanded(viewModel()->rows()->rowOf("project:" + group.id()));
    }
    // Puts rows kept from an earlier scan beside one live tool, so both sources feed the same
    // page.
    void fillSaved() {
        defaults->set(std::string(filterKey), std::string("all"));
        LastScanRows saved;
        saved.devTools = {tool("Cargo", SafetyLevel::safe, 2'000 * devViewMB)};
        saved.projectGroups = {project("old-api", {ProjectType::node},
                                       {{"node_modules", "Node packages", SafetyLevel::safe, 700 * devViewMB}})};
        store->setLastScanRows(saved);
        store->setDevTools({tool("npm", SafetyLevel::safe, 820 * devViewMB)});
    }
    // Leaves the project list empty while the project search runs, which is when the placeholder
    // cards stand in for it.
    void fillSearching() {
        store->setHasSessionCacheScan(true);
        store->setIsScanningProjects(true);
        store->setDevTools({tool("npm", SafetyLevel::safe, 820 * devViewMB)});
    }
    void fillSearchingWithCards() {
        store->setIsScanningProjects(true);
        store->setProjectGroups({project("web-shop", {ProjectType::node},
                                         {{"node_modules", "Node packages", SafetyLevel::safe, 640 * devViewMB}})});
    }
    void fillNotScanned() {}
    // A completed scan that found nothing: the flag and the phase are set, but no rows are added.
    void fillNoData() {
        store->setHasSessionCacheScan(true);
        store->setScanPhase(KestroStore::ScanPhase::completed);
    }
    // The one tool is at the safe level while the filter asks for checkFirst, so there is data but
    // none that matches.
    void fillFilteredEmpty() {
        defaults->set(std::string(filterKey), std::string("checkFirst"));
        store->setDevTools({tool("npm", SafetyLevel::safe, 820 * devViewMB)});
    }
    void fillCleaning() {
        fillLive();
        store->setIsDeleting(true);
    }
};

TEST_F(DevToolsView, ShowsItsPlaceholdersAndHidesTheHeaderRowsBeforeTheFirstScan) {
    show();
    EXPECT_FALSE(findItem(QStringLiteral("safetyChips"))->isVisible());
    EXPECT_TRUE(findItem(QStringLiteral("devToolsScanStatus"))->isVisible());
    store->setHasSessionCacheScan(true);
    QmlHarness::process(50);
    EXPECT_TRUE(findItem(QStringLiteral("safetyChips"))->isVisible());
    EXPECT_TRUE(findItem(QStringLiteral("emptyState"))->isVisible());
    EXPECT_EQ(findItem(QStringLiteral("emptyTitle"))->property("text").toString(),
              QStringLiteral("No dev tool folders surfaced yet."));
}

TEST_F(DevToolsView, CardsKeepTheirBadgeColumnEquallyWideAndTheBoxSelectsTheirArtefacts) {
    fillLive();
    show(980, 1100);
    QmlHarness::process(200);
    // Equal widths collapse into one entry, so a size of 1 means every column matches exactly,
    // with no tolerance.
    std::set<double> widths;
    for (const auto& group : store->projectGroups()) {
        auto* column = findItem(QStringLiteral("projectCard.%1.badgeColumn").arg(QString::fromStdString(group.id())));
        ASSERT_TRUE(column) << group.id();
        widths.insert(column->width());
        // The card draws the icon its group stands for, not a blank one.
        auto* icon = findItem(QStringLiteral("projectCard.%1.icon").arg(QString::fromStdString(group.id())));
        ASSERT_TRUE(icon) << group.id();
        const auto expected = kit::BrandIconService::shared().rowIcon(group);
        EXPECT_EQ(icon->property("iconKind").toString(),
                  expected.kind == kit::BrandRowIcon::Kind::glyph     ? QStringLiteral("glyph")
                  : expected.kind == kit::BrandRowIcon::Kind::appIcon ? QStringLiteral("appIcon")
                                                                      : QStringLiteral("symbol"))
            << group.id();
    }
    EXPECT_EQ(widths.size(), 1u);

    // A copy, so its ids stay usable whatever the click changes in the store.
    const auto php = store->projectGroups()[2];
    auto* box = findItem(QStringLiteral("projectCard.%1.check").arg(QString::fromStdString(php.id())));
    ASSERT_TRUE(box);
    // The click goes to the window at the box's centre in scene coordinates, so it also proves
    // that nothing on top of the box takes it.
    QTest::mouseClick(window(), Qt::LeftButton, {},
                      box->mapToScene(QPointF(box->width() / 2, box->height() / 2)).toPoint());
    QmlHarness::process(50);
    EXPECT_TRUE(store->scanSelection().artifactIDs().contains(php.artifacts[0].id()));
}

TEST_F(DevToolsView, APlaceholderCardsSummaryBarIsSixTenthsOfItsTitle) {
    fillSearching();
    show();
    QmlHarness::process(100);
    auto* list = findItem(QStringLiteral("developerList"));
    ASSERT_TRUE(list);
    auto* placeholder = findItem(QStringLiteral("projectPlaceholder.140"));
    ASSERT_TRUE(placeholder);
    // Searches inside this placeholder only, so a part of the same name in another one cannot
    // match. A title of 140 gives a summary of 140 * 0.6 = 84.
    EXPECT_DOUBLE_EQ(findItem(placeholder, QStringLiteral("skeletonTitle"))->width(), 140);
    EXPECT_DOUBLE_EQ(findItem(placeholder, QStringLiteral("skeletonSummary"))->width(), 84);
    EXPECT_EQ(findItem(QStringLiteral("projectSearchStatus.text"))->property("text").toString(),
              QStringLiteral("Searching…"));
}

// A card opening moves the rows below on the expansion spring and fades its
// artefact rows in; afterwards rows a scan adds use the insertion spring.
TEST_F(DevToolsView, OpeningACardPlaysTheExpansionSpringThenArrivalsTheInsertionSpring) {
    fillLive();
    show(980, 1100);
    QmlHarness::process(200);
    auto* list = findItem(QStringLiteral("developerList"));
    ASSERT_TRUE(list);
    EXPECT_DOUBLE_EQ(list->property("moveResponse").toDouble(), 0.34);
    EXPECT_EQ(list->property("add"), list->property("rowArrival"));

    const auto php = store->projectGroups()[2];
    auto* chevron = findItem(QStringLiteral("projectCard.%1.expand").arg(QString::fromStdString(php.id())));
    ASSERT_TRUE(chevron);
    QTest::mouseClick(window(), Qt::LeftButton, {},
                      chevron->mapToScene(QPointF(chevron->width() / 2, chevron->height() / 2)).toPoint());
    // Short enough to catch the list while the expansion transitions are still in place; the
    // longer wait further down lets them give way to the resting ones.
    QmlHarness::process(50);
    EXPECT_TRUE(viewModel()->expandedProjectRoots().contains(php.id()));
    EXPECT_DOUBLE_EQ(list->property("moveResponse").toDouble(), 0.28);
    EXPECT_EQ(list->property("add"), list->property("cardRowsIn"));
    EXPECT_EQ(list->property("remove"), list->property("cardRowsOut"));

    QmlHarness::process(800);
    EXPECT_DOUBLE_EQ(list->property("moveResponse").toDouble(), 0.34);
    EXPECT_EQ(list->property("add"), list->property("rowArrival"));
}

// Every expanded card's last artefact row, the one beside uncommitted work
// included, ends above the next card: nothing of it is drawn under it.
TEST_F(DevToolsView, AnExpandedCardsLastRowEndsAboveTheNextCard) {
    fillLive();
    // As narrow as the window's default leaves the page: texts wrap.
    show(420, 1800);
    expandAll();
    // Scene coordinates make items with different parents comparable.
    const auto top = [](QQuickItem* item) { return item->mapToScene(QPointF(0, 0)).y(); };
    // Each expanded card's last row and the card below it, as drawn now.
    const auto lastRowsAboveCards = [&] {
        std::vector<QQuickItem*> parts;
        std::function<void(QQuickItem*)> gather = [&](QQuickItem* item) {
            const auto name = item->objectName();
            // A card itself, not one of its parts, is the item that knows whether it is open.
            const bool isCard =
                name.startsWith(QLatin1String("projectCard.")) && item->property("isExpanded").isValid();
            // A hidden item is left out, but its children are still visited.
            if (item->isVisible() && (name.startsWith(QLatin1String("artifactRow.")) || isCard)) parts.push_back(item);
            for (auto* child : item->childItems()) gather(child);
        };
        gather(window()->contentItem());
        std::ranges::sort(parts, {}, top);
        std::vector<std::pair<QQuickItem*, QQuickItem*>> pairs;
        // Sorted by top edge, the parts run web-shop card, two rows, ios-app card, one row,
        // php-site card, one row. Only a row directly followed by a card makes a pair, so this
        // gives two; the last row has no card below it. Starting at 1 also keeps an empty list
        // from being indexed.
        for (std::size_t k = 1; k < parts.size(); ++k)
            if (parts[k - 1]->objectName().startsWith(QLatin1String("artifactRow.")) &&
                parts[k]->objectName().startsWith(QLatin1String("projectCard.")))
                pairs.emplace_back(parts[k - 1], parts[k]);
        return pairs;
    };
    // Touching edges count as clear.
    const auto clear = [&](const auto& pair) { return top(pair.first) + pair.first->height() <= top(pair.second); };
    // The rows arrive and the cards below move on springs: the layout is
    // judged once every card has made room, or as it stands at the limit.
    QmlHarness::processUntil([&] {
        const auto pairs = lastRowsAboveCards();
        // The count is checked first because all_of is true for an empty list, which would end the
        // wait before any row had appeared.
        return pairs.size() == 2 && std::ranges::all_of(pairs, clear);
    });
    // Measured again after the wait, so if the limit was reached the checks below report the pairs
    // that still overlap.
    const auto pairs = lastRowsAboveCards();
    for (const auto& pair : pairs)
        EXPECT_TRUE(clear(pair)) << pair.first->objectName().toStdString() << " under "
                                 << pair.second->objectName().toStdString();
    EXPECT_EQ(pairs.size(), 2u) << "three expanded cards";
}

// The fixture already brings the test base class, so only the parameter interface is added;
// TestWithParam would bring in a second one.
class DevToolsScreenshots : public DevToolsView, public ::testing::WithParamInterface<const char*> {};

TEST_P(DevToolsScreenshots, RenderEachStateOfTheScreen) {
    const QString mode = QString::fromLatin1(GetParam());
    AppearanceOverride appearance(mode, true);
    struct Sample {
        const char* name;
        // Holds a pointer to a fill method, which is then called with the test object as its
        // argument.
        std::function<void(DevToolsScreenshots&)> fill;
        bool expand = false;
    };
    const Sample samples[] = {
        {"devtools-live", &DevToolsScreenshots::fillLive},
        {"devtools-expanded", &DevToolsScreenshots::fillLive, true},
        {"devtools-saved", &DevToolsScreenshots::fillSaved},
        {"devtools-searching", &DevToolsScreenshots::fillSearching},
        {"devtools-searching-cards", &DevToolsScreenshots::fillSearchingWithCards},
        {"devtools-not-scanned", &DevToolsScreenshots::fillNotScanned},
        {"devtools-no-data", &DevToolsScreenshots::fillNoData},
        {"devtools-filtered-empty", &DevToolsScreenshots::fillFilteredEmpty},
        {"devtools-cleaning", &DevToolsScreenshots::fillCleaning},
    };
    for (const auto& sample : samples) {
        SCOPED_TRACE(sample.name);
        // The framework has already run SetUp once, so each sample tears that down and starts
        // afresh, keeping one state from leaking into the next. The last SetUp is matched by the
        // framework's own TearDown.
        TearDown();
        SetUp();
        sample.fill(*this);
        show(980, sample.expand ? 900 : 640);
        if (sample.expand) expandAll();
        // Past the rows' arrival.
        QmlHarness::process(900);
        const QImage image = window()->grabWindow();
        // A null image ends the whole test, while a failed save below is recorded and the
        // remaining samples still run.
        ASSERT_FALSE(image.isNull());
        const QString path =
            QStringLiteral("%1/%2-%3.png").arg(devScreenshotFolder(), QString::fromLatin1(sample.name), mode);
        EXPECT_TRUE(image.save(path)) << path.toStdString();
    }
}

// Nine samples in two appearances give 18 images; the mode in the file name, as in
// devtools-live-dark.png, keeps the second run from overwriting the first.
INSTANTIATE_TEST_SUITE_P(Appearances, DevToolsScreenshots, ::testing::Values("light", "dark"));

}  // namespace
}  // namespace vantorel::DevTools
