/*
 * Draws the four icon tiles and a card in a real QML window, once per appearance, and checks both
 * the items' properties and the pixels they produce. The window is built from inline QML fed with
 * a temporary picture and an app path, then searched by objectName through tileItem. Property
 * checks come first; the window is then grabbed to count coloured pixels, and a screenshot is
 * saved under a name that carries the appearance.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <cmath>

#include "support/QmlHarness.h"
#include "support/TempHome.h"
#include "ui/KitFixtures.h"

// The overview's row kit: the icon tile's four cases, its size and outline
// colour, and the card's chrome, drawn in both appearances.
namespace vantorel {
namespace {

using fixtures::AppearanceOverride;
using fixtures::QmlHarness;

QString iconTileShotsFolder() {
    // mkpath on "." creates the configured folder itself with its missing parents, so a first run
    // has somewhere to save to.
    QDir folder(QStringLiteral(VANTOREL_SCREENSHOTS_DIR));
    folder.mkpath(QStringLiteral("."));
    return folder.absolutePath();
}

// Depth-first search that tests the item itself before its children and returns the first match.
// It walks childItems, the visual tree, rather than QObject children. The root must not be null,
// as it is dereferenced at once.
QQuickItem* tileItem(QQuickItem* root, const QString& name) {
    if (root->objectName() == name) return root;
    for (auto* child : root->childItems())
        if (auto* found = tileItem(child, name)) return found;
    return nullptr;
}

class OverviewIconTile : public ::testing::TestWithParam<const char*> {};

TEST_P(OverviewIconTile, EachCaseDrawsWhatComesFirstAtTwentyEightPointsInsideAClippedCard) {
    // Set before the QML is created and, being declared first, destroyed last, so the appearance
    // outlasts the window.
    AppearanceOverride appearance(QString::fromLatin1(GetParam()), true);
    fixtures::TempHome home;
    const auto picture = home.path("picture.png");
    // At 80 by 80 the picture is larger than the tile, so a tile that took its image's own size
    // would fail the 28-point check.
    QImage made(80, 80, QImage::Format_ARGB32);
    made.fill(QColor(200, 40, 40));
    ASSERT_TRUE(made.save(QString::fromStdString(picture.string())));
    const auto appPath = home.path("Applications/Tally.app").string();

    QmlHarness harness;
    auto window = harness.create(QStringLiteral(R"(import QtQuick
import QtQuick.Window
import Vantorel
Window {
    id: window
    required property string picture
    required property string appPath
    readonly property color cardColor: AppColors.surfaceCard
    readonly property color freeColor: "#34c759"
    visible: true
    width: 260
    height: 80
    color: AppColors.surfaceBase
    OverviewCard {
        objectName: "card"
        x: 10; y: 10
        width: 240; height: 60
        Row {
            x: 14; y: 16
            spacing: 12
            OverviewIconTile { objectName: "image"; imageSource: "file://" + window.picture; appPath: window.appPath; symbol: "folder" }
            OverviewIconTile { objectName: "appIcon"; appPath: window.appPath; symbol: "folder" }
            OverviewIconTile { objectName: "symbol"; symbol: "folder"; color: "#0a84ff" }
            OverviewIconTile { objectName: "outline"; color: window.freeColor }
        }
    }
})"),
                                 {{QStringLiteral("picture"), QString::fromStdString(picture.string())},
                                  {QStringLiteral("appPath"), QString::fromStdString(appPath)}});
    ASSERT_TRUE(window);
    auto* quick = qobject_cast<QQuickWindow*>(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(quick));
    QmlHarness::process(200);
    auto* root = quick->contentItem();

    // The names double as the expected value of `shows`. Tile "image" is also given an app path
    // and a symbol, and "appIcon" a symbol, so these two prove the order: image, app icon, symbol,
    // then the outline when nothing is set.
    for (const char* name : {"image", "appIcon", "symbol", "outline"}) {
        auto* tile = tileItem(root, QString::fromLatin1(name));
        ASSERT_TRUE(tile) << name;
        EXPECT_EQ(tile->property("shows").toString(), QString::fromLatin1(name)) << "the first case given wins";
        EXPECT_DOUBLE_EQ(tile->width(), 28) << name;
        EXPECT_DOUBLE_EQ(tile->height(), 28) << name;
    }
    // The inner call cannot hand on null here, because the loop above has already asserted that
    // the "appIcon" tile exists.
    auto* appIcon = tileItem(tileItem(root, QStringLiteral("appIcon")), QStringLiteral("iconTile.appIcon"));
    ASSERT_TRUE(appIcon);
    EXPECT_NEAR(appIcon->property("iconScale").toDouble(), 1 / 0.82, 1e-9) << "the icon's body fills the tile";
    EXPECT_DOUBLE_EQ(appIcon->property("cornerRadius").toDouble(), 7.28) << "clipped to the tile's shape";

    auto* card = tileItem(root, QStringLiteral("card"));
    ASSERT_TRUE(card);
    EXPECT_DOUBLE_EQ(card->property("radius").toDouble(), 14);
    // Compared with the window's own binding to AppColors, so the same line holds in light and
    // dark.
    EXPECT_EQ(card->property("color").value<QColor>(), window->property("cardColor").value<QColor>());
    EXPECT_TRUE(card->clip());

    // The empty tile's dashes are drawn in its colour, the free space's here.
    const QImage image = quick->grabWindow();
    auto* outline = tileItem(root, QStringLiteral("outline"));
    const QRectF area = outline->mapRectToScene(QRectF(0, 0, outline->width(), outline->height()));
    const QColor free = window->property("freeColor").value<QColor>();
    // The grabbed image is in device pixels and the item's rectangle in window units: a 260-wide
    // window grabbed at 520 pixels gives a scale of 2, and the strip scanned below is then 4
    // pixels wide.
    const double scale = image.width() / double(quick->width());
    int inColour = 0;
    for (int y = int(area.top() * scale); y < int(area.bottom() * scale); ++y)
        for (int x = int(area.left() * scale); x < int(area.left() * scale) + int(2 * scale); ++x) {
            const QColor seen = image.pixelColor(x, y);
            // A grey pixel has hue -1 in Qt, far from the green's 135, and the saturation floor
            // drops pixels where a dash has faded into the background.
            if (std::abs(seen.hue() - free.hue()) < 12 && seen.saturation() > 80) ++inColour;
        }
    EXPECT_GT(inColour, 4) << "the outline's left edge holds dashes of the free-space colour";
    QmlHarness::saveScreenshot(*quick, iconTileShotsFolder(),
                               QStringLiteral("overview-icon-tiles-%1").arg(QString::fromLatin1(GetParam())));
}

// Each value reaches the test through GetParam as both the appearance to force and the end of the
// screenshot's name.
INSTANTIATE_TEST_SUITE_P(Appearances, OverviewIconTile, ::testing::Values("light", "dark"));

}  // namespace
}  // namespace vantorel
