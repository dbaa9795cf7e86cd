/*
 * Checks how rows get their icons: a brand glyph where one resolves, the installed application's
 * icon in grey, or a symbol for the kind of row. The BrandIcons fixture gives the service fake
 * probes over in-memory maps and counts the lookups, which makes caching visible. The
 * BrandGlyphArt tests draw the real art and use a service with its default probes. The rest cover
 * the sizes of the QML icon slot and the application's own icon, sampled pixel by pixel.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QIcon>

#include <map>
#include <set>

#include "Services/BrandIcons/BrandIconMapping.h"
#include "Views/Kit/AdaptiveBrandIconImage.h"
#include "Views/Kit/BrandIconService.h"
#include "support/QmlHarness.h"
#include "ui/KitFixtures.h"

namespace vantorel::kit {
namespace {

using Kind = BrandRowIcon::Kind;

// The side of 56 pixels is 28 points at a device pixel ratio of 2, the size the installed
// application's icon is expected to have.
QImage solid(QColor color) {
    QImage image(56, 56, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

// The outside world of the service, counting every look at it.
class BrandIcons : public ::testing::Test {
protected:
    // Being declared first, the service is built before the maps below, and probes() runs at that
    // moment. The lambdas capture this and read the maps when called. Reading a map in the body of
    // probes() itself would touch a member not yet constructed.
    BrandIconService service{probes()};
    std::map<std::string, QImage> glyphArt{{"slack", solid(Qt::white)}, {"zoom", solid(Qt::white)}};
    std::map<std::string, std::filesystem::path> bundlesByID;
    std::set<std::filesystem::path> existing;
    int outsideLookups = 0;

    BrandIconService::Probes probes() {
        BrandIconService::Probes p;
        p.glyphArt = [this](std::string_view slug) -> std::optional<QImage> {
            // Counted before the search, so a miss raises the counter as well. The tests for
            // remembered absences depend on that.
            ++outsideLookups;
            auto it = glyphArt.find(std::string(slug));
            return it == glyphArt.end() ? std::nullopt : std::optional<QImage>(it->second);
        };
        p.applicationForBundleID = [this](const std::string& id) -> std::optional<std::filesystem::path> {
            ++outsideLookups;
            auto it = bundlesByID.find(id);
            return it == bundlesByID.end() ? std::nullopt : std::optional(it->second);
        };
        p.exists = [this](const std::filesystem::path& path) {
            ++outsideLookups;
            return existing.contains(path);
        };
        p.fileIcon = [this](const std::filesystem::path&) {
            ++outsideLookups;
            // The colour is deliberately not grey: with red 200 against green and blue 40, an icon
            // passed through unchanged would fail the test for equal channels.
            return solid(QColor(200, 40, 40));
        };
        // This probe leaves outsideLookups alone, so asking for the folder list does not count as
        // a look outside.
        p.applicationFolders = [] {
            return std::vector<std::filesystem::path>{"/fixture/Applications", "/fixture/System/Applications"};
        };
        return p;
    }

    // A key of nullopt makes an item that no definition claims, leaving its folder and application
    // name to go by.
    static CacheItem cacheItem(std::optional<std::string> key, std::string folderName, std::string appName) {
        CacheLocation location{"/home/u/Library/Caches/" + folderName, 10, {}, folderName};
        return CacheItem(std::move(key), location, std::move(appName), false, SafetyInfo{});
    }
    static DevTool devTool(std::string key) {
        return DevTool::make(std::move(key), "Tool", {"/home/u/.tool"}, 10, {}, {}, false, true, SafetyInfo{},
                             ReinstallSafetyStatus::notApplicable);
    }
};

TEST_F(BrandIcons, DefinitionKeysResolveToGlyphsThroughEitherLookup) {
    // The key is spelled "Zoom" while the fake art is stored under "zoom" and matched exactly, so
    // the glyph cannot come from using the key unchanged as a slug.
    EXPECT_EQ(service.rowIcon(cacheItem("Zoom", "us.zoom.xos", "Zoom")).kind, Kind::glyph);
    EXPECT_EQ(service.rowIcon(devTool("slack")).kind, Kind::glyph);
}

TEST_F(BrandIcons, AnUnknownCacheItemShowsTheQuestionMarkFolder) {
    const auto icon = service.rowIcon(cacheItem(std::nullopt, "com.nobody.knows", "Nobody Knows"));
    EXPECT_EQ(icon.kind, Kind::symbol);
    EXPECT_EQ(icon.symbol, QStringLiteral("questionmark.folder"));
}

TEST_F(BrandIcons, AMissingGlyphFallsThroughToTheKindsSymbolInsteadOfAnEmptySquare) {
    // The art must go before the service is first asked, since a glyph already resolved could be
    // remembered.
    glyphArt.erase("slack");
    const auto icon = service.rowIcon(devTool("slack"));
    EXPECT_EQ(icon.kind, Kind::symbol);
    EXPECT_EQ(icon.symbol, QStringLiteral("bubble.left.and.bubble.right")) << "slack is a messaging cache";
}

TEST_F(BrandIcons, AnApplicationKeyWithoutTheApplicationIsResolvedOnce) {
    const auto icon = service.rowIcon(devTool("vscode"));
    EXPECT_EQ(icon.kind, Kind::symbol);
    EXPECT_EQ(icon.symbol, QStringLiteral("chevron.left.forwardslash.chevron.right"));
    const int lookups = outsideLookups;
    // Without this check the comparison of counts below would also hold for a service that never
    // looked outside.
    EXPECT_GT(lookups, 0);

    EXPECT_EQ(service.rowIcon(devTool("vscode")), icon);
    // A cache item instead of a developer tool reaches the same missing application. The unchanged
    // counter shows that the absence is remembered for the application and not just for one row.
    EXPECT_EQ(service.rowIcon(cacheItem("vscode", "Code", "Code")), icon) << "another row key, same absence";
    EXPECT_EQ(outsideLookups, lookups) << "the absent application is remembered";
}

TEST_F(BrandIcons, AnInstalledApplicationGivesAGreyIcon) {
    // The application exists in the second of the two folders and has no entry in bundlesByID, so
    // the service must go on past the first folder and find it by its path.
    existing.insert("/fixture/System/Applications/Visual Studio Code.app");
    const auto icon = service.rowIcon(devTool("vscode"));
    ASSERT_EQ(icon.kind, Kind::appIcon);
    const QColor pixel = icon.image.pixelColor(28, 28);
    EXPECT_EQ(pixel.red(), pixel.green());
    EXPECT_EQ(pixel.green(), pixel.blue());
    EXPECT_EQ(icon.image.deviceIndependentSize(), QSizeF(28, 28));
}

TEST_F(BrandIcons, ProjectGroupsUseTheirLargestArtefactThenTheirTypes) {
    glyphArt["nodedotjs"] = solid(Qt::white);
    glyphArt["rust"] = solid(Qt::white);
    ProjectGroup none;
    // With no artefacts and a type that yields no glyph, the group falls back to the plain folder.
    none.inferredTypes = {ProjectType::cmake};
    EXPECT_EQ(service.rowIcon(none).symbol, QStringLiteral("folder.fill"));

    ProjectGroup tied;
    ProjectCacheArtifact node;
    node.kind = DeletableArtifactKind::nodeModules;
    node.path = "/p/node_modules";
    node.sizeBytes = 5;
    // Copying node gives target the same size of 5, so the order in the artefact list has to
    // settle the tie.
    ProjectCacheArtifact target = node;
    target.kind = DeletableArtifactKind::target;
    target.path = "/p/target";
    tied.artifacts = {node, target};
    const auto first = service.rowIcon(tied);
    ASSERT_EQ(first.kind, Kind::glyph);
    // The fake art for both slugs is the same white square, so comparing pixels could not tell
    // them apart. cacheKey identifies the image data, and copies of a QImage share it until one is
    // modified.
    EXPECT_EQ(first.image.cacheKey(), service.brandGlyph("nodedotjs")->cacheKey()) << "the earlier of equals";

    ProjectGroup typed;
    // cmake alone gave a folder above, so the glyph here shows that the service moves on to the
    // next type when one has no art.
    typed.inferredTypes = {ProjectType::cmake, ProjectType::rust};
    EXPECT_EQ(service.rowIcon(typed).kind, Kind::glyph);
}

TEST_F(BrandIcons, ClearingTheCachesLooksAgain) {
    service.rowIcon(devTool("vscode"));
    const int lookups = outsideLookups;
    service.clearMemoryCache();
    // A repeated request normally adds no lookups, as tested above, so a higher count must come
    // from the cleared cache.
    service.rowIcon(devTool("vscode"));
    EXPECT_GT(outsideLookups, lookups);
}

// Counts pixels that are not fully transparent. Each comparison adds 0 or 1, and faint edge pixels
// count the same as solid ones.
int brandGlyphInk(const QImage& image) {
    int inked = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) inked += image.pixelColor(x, y).alpha() > 0;
    return inked;
}

TEST(BrandGlyphArt, EveryGlyphDrawsABadgeWithItsInitialsCutOutAndNoTwoLookAlike) {
    std::set<std::pair<std::string, int>> designs;
    std::vector<std::pair<std::string_view, QImage>> drawn;
    for (const auto& [slug, look] : BrandGlyphArt::entries()) {
        SCOPED_TRACE(std::string(slug));
        // emplace reports false when the pair is already in the set, so two brands may share
        // initials or a shape but not both.
        EXPECT_TRUE(designs.emplace(std::string(look.initials), int(look.shape)).second) << "a design of its own";
        const auto image = BrandGlyphArt::renderBadge(slug, 56);
        ASSERT_TRUE(image);
        const int inked = brandGlyphInk(*image);
        // Of the 3136 pixels more than 784 must be inked, which rules out an empty image, and
        // fewer than 2822, which rules out a full square without cut-outs.
        EXPECT_GT(inked, 56 * 56 / 4) << "the badge is drawn";
        EXPECT_LT(inked, 56 * 56 * 9 / 10) << "the initials are cut out of it";
        const QRgb centre = image->pixel(28, 28);
        // In premultiplied form white has its colour channels equal to alpha, for example 128 at
        // alpha 128. The centre may also fall inside a cut-out initial, where alpha is 0.
        EXPECT_TRUE(qAlpha(centre) == 0 || (qRed(centre) == qAlpha(centre) && qBlue(centre) == qAlpha(centre)))
            << "a white template, tinted when drawn";
        // Each new image is compared with those drawn before it, so by the end every pair has been
        // compared once.
        for (const auto& [other, otherImage] : drawn) EXPECT_NE(*image, otherImage) << "looks like " << other;
        drawn.emplace_back(slug, *image);
    }
    EXPECT_FALSE(BrandGlyphArt::render("no-such-brand", 56)) << "a slug without a design has no art";
}

// Brands the system's brand font knows are drawn with their own mark; the
// rest keep their badge.
TEST(BrandGlyphArt, BrandsOfTheSystemsBrandFontShowTheirOwnMark) {
    // The test depends on a font installed on the machine. It fails here with instructions,
    // because the comparisons below would otherwise fail without naming the cause.
    ASSERT_TRUE(QFile::exists(QStringLiteral("/usr/share/fonts/truetype/font-awesome/fontawesome-webfont.ttf")))
        << "the brand font is not installed: scripts/bootstrap installs fonts-font-awesome";
    for (const char* slug : {"spotify", "googlechrome", "slack", "dropbox"}) {
        SCOPED_TRACE(slug);
        const auto mark = BrandGlyphArt::render(slug, 56);
        ASSERT_TRUE(mark);
        // The limit is 313 of 3136 pixels, lower than for badges, as a mark need not fill a tile.
        EXPECT_GT(brandGlyphInk(*mark), 56 * 56 / 10);
        EXPECT_NE(*mark, *BrandGlyphArt::renderBadge(slug, 56));
    }
    EXPECT_EQ(*BrandGlyphArt::render("figma", 56), *BrandGlyphArt::renderBadge("figma", 56));
}

// The programs users know best, as their rows carry them: each shows its
// own glyph, drawn live, not the generic symbol of its kind.
TEST(BrandGlyphArt, MappedProgramsShowTheirOwnGlyphInRows) {
    // Built without fake probes, so the service uses its own defaults and the glyphs are really
    // drawn.
    BrandIconService live;
    struct Program {
        const char* key;
        const char* folder;
        const char* appName;
    };
    // Keys and folders often differ, as with firefox in "mozilla" and chrome in "google-chrome",
    // so the rows resemble those found on disk.
    const Program programs[] = {
        {"spotify", "spotify", "Spotify"},    {"chrome", "google-chrome", "Google Chrome"},
        {"slack", "Slack", "Slack"},          {"dropbox", "Dropbox", "Dropbox"},
        {"discord", "discord", "Discord"},    {"zoom", "zoom", "Zoom"},
        {"telegram", "Telegram", "Telegram"}, {"firefox", "mozilla", "Firefox"},
        {"notion", "Notion", "Notion"},       {"figma", "Figma", "Figma"},
    };
    std::set<qint64> images;
    for (const auto& program : programs) {
        SCOPED_TRACE(program.key);
        CacheLocation location{std::string("/home/u/.cache/") + program.folder, 10, {}, program.folder};
        const auto icon = live.rowIcon(CacheItem(std::string(program.key), location, program.appName, false, {}));
        ASSERT_EQ(icon.kind, Kind::glyph);
        EXPECT_GT(brandGlyphInk(icon.image), 0);
        EXPECT_EQ(icon.image.devicePixelRatio(), 2);
        // Rows given the same cached image would share a cacheKey and shrink the set: two of the
        // ten programs sharing one would leave 9.
        images.insert(icon.image.cacheKey());
    }
    EXPECT_EQ(images.size(), std::size(programs)) << "each program its own glyph";
}

TEST(BrandGlyphArt, BrowsersAreKnownByBundleIdentifierOrDesktopEntry) {
    BrandIconService live;
    const auto chrome = live.programGlyph("com.google.Chrome");
    ASSERT_TRUE(chrome);
    EXPECT_EQ(chrome->kind, Kind::glyph);
    const auto byDesktopEntry = live.programGlyph("google-chrome");
    ASSERT_TRUE(byDesktopEntry);
    // Both names must lead to the same picture. QImage compares contents, so this holds whether or
    // not the two results share data.
    EXPECT_EQ(byDesktopEntry->image, chrome->image);
    ASSERT_TRUE(live.programGlyph("firefox"));
    EXPECT_NE(live.programGlyph("firefox")->image, chrome->image);
    EXPECT_FALSE(live.programGlyph("org.example.NoBrowser"));
}

TEST(AdaptiveBrandIconImage, DefaultSlotIs28PointsWith18PointSymbols) {
    EXPECT_DOUBLE_EQ(AdaptiveBrandIconImage::slotSizeFor(std::nullopt), 28);
    EXPECT_DOUBLE_EQ(AdaptiveBrandIconImage::symbolPointSizeFor(28), 18);
    // A symbol takes 18/28 of its slot, so a slot of 20 gives 20 * 18 / 28 = 12.857.
    EXPECT_NEAR(AdaptiveBrandIconImage::symbolPointSizeFor(AdaptiveBrandIconImage::slotSizeFor(20)), 12.857, 1e-3);

    // A plain TEST has no fixture to supply a harness. It is declared before the icon so that the
    // icon is destroyed first.
    fixtures::QmlHarness harness;
    auto icon = harness.createType(QStringLiteral("AdaptiveBrandIconImage"),
                                   {{QStringLiteral("source"), QStringLiteral("folder.fill")}});
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->property("iconKind").toString(), QStringLiteral("symbol"));
    EXPECT_DOUBLE_EQ(icon->property("slotSize").toDouble(), 28);
    // Setting the size after creation checks that the symbol size and implicit width follow it,
    // and are not fixed when the icon is made.
    icon->setProperty("squareSize", 20);
    EXPECT_NEAR(icon->property("symbolPointSize").toDouble(), 12.857, 1e-3);
    EXPECT_DOUBLE_EQ(icon->property("implicitWidth").toDouble(), 20);
}

}  // namespace
}  // namespace vantorel::kit

namespace vantorel::kit {
namespace {

// The application's own icon: a rounded tile from teal to blue with a white
// sparkle, at every size it is asked for, and the icon the window runs
// under when no other was set.
TEST(ApplicationIconArt, EverySizeDrawsTheTileItsGradientAndTheSparkle) {
    for (const int side : {28, 56, 256}) {
        SCOPED_TRACE(side);
        const QImage icon = BrandIconService::applicationIcon(side);
        ASSERT_EQ(icon.size(), QSize(side, side));
        // Positions are given on a 256 grid and scaled down to the icon's side, dropping the
        // fraction. At side 28 the sparkle's (116, 120) becomes pixel (12, 13).
        const auto at = [&](double x, double y) { return icon.pixelColor(int(x * side / 256), int(y * side / 256)); };
        EXPECT_EQ(at(1, 1).alpha(), 0) << "the tile's corner is rounded off";
        const QColor topLeft = at(40, 40);
        const QColor bottomRight = at(230, 230);
        EXPECT_EQ(topLeft.alpha(), 255);
        EXPECT_GT(topLeft.green(), topLeft.blue()) << "teal at the top";
        EXPECT_GT(bottomRight.blue(), bottomRight.green()) << "blue at the foot";
        const QColor sparkle = at(116, 120);
        // The smallest channel is tested, so a tinted pixel with even one channel at 240 or below
        // does not pass for white.
        EXPECT_GT(std::min({sparkle.red(), sparkle.green(), sparkle.blue()}), 240) << "white at the sparkle's heart";
    }
}

TEST(ApplicationIconArt, WithoutAWindowIconTheRunningIconIsTheApplicationsOwnNotAGenericOne) {
    // The window icon is shared by the whole process, so a test in the same run that sets one and
    // leaves it would stop this test here.
    ASSERT_TRUE(QGuiApplication::windowIcon().isNull());
    const QImage running = BrandIconService::runningApplicationIcon();
    // The own icon is drawn at the width the running icon came in, so that the two can be compared
    // pixel for pixel.
    const QImage own = BrandIconService::applicationIcon(running.width());
    // QImage treats different pixel formats as unequal, so both are brought to one format before
    // comparing.
    EXPECT_EQ(running.convertToFormat(QImage::Format_ARGB32), own.convertToFormat(QImage::Format_ARGB32));
}

}  // namespace
}  // namespace vantorel::kit
