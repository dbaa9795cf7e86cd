/*
 * Checks the scan radar on three levels: the plain geometry functions, the disk item painted into
 * an image without a window, and the whole component loaded from QML. The levels share one layout,
 * so the component test asks radarBlips for the positions it expects. Motion follows one rule
 * throughout: the beam turns while a scan runs and motion is not reduced, and otherwise rests at a
 * fixed angle. Redrawing also needs the radar to be shown.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QQuickItem>
#include <cmath>
#include <functional>
#include <numbers>

#include "Views/Kit/ScanRadar.h"
#include "support/QmlHarness.h"
#include "ui/KitFixtures.h"

namespace vantorel::kit {
namespace {

// Offsets go through cosine and sine, so a coordinate meant to be 0 comes out as a few 1e-15 and
// cannot be compared exactly.
constexpr double scanRadarTolerance = 1e-9;

// The expected fields are side, x and y. For 200x156 the side is 156 and the spare width is split,
// (200 - 156) / 2 = 22. A width of 0 gives an empty square that is still centred, at y = 50 / 2 =
// 25.
TEST(ScanRadarGeometry, TheRadarTakesTheSmallerSideCentredInItsSpace) {
    const struct {
        double width;
        double height;
        RadarSquare expected;
    } cases[] = {
        {200, 156, {156, 22, 0}},
        {156, 156, {156, 0, 0}},
        {100, 300, {100, 0, 100}},
        {0, 50, {0, 0, 25}},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(::testing::Message() << item.width << "x" << item.height);
        EXPECT_EQ(radarSquare(item.width, item.height), item.expected);
    }
    EXPECT_EQ(radarSquare(200, 156).centre(), QPointF(100, 78));
}

// The ring's radius is 0.31 of the side, 48.36 for 156, and the blips divide it evenly. Six stand
// 60 degrees apart, so hour 2 is at -30 degrees, about (41.88, -24.18) from the centre.
TEST(ScanRadarGeometry, BlipsStandClockwiseFromTwelveOnTheMiddleRing) {
    const double side = 156;
    const double radius = 0.31 * side;
    // 12, 2, 4, 6, 8 and 10 o'clock, y growing downward.
    const auto clock = [&](double hour) {
        // Taking off a quarter turn moves hour 0 from the right-hand side to the top.
        const double angle = hour / 12 * 2 * std::numbers::pi - std::numbers::pi / 2;
        return QPointF(radius * std::cos(angle), radius * std::sin(angle));
    };
    const auto six = radarBlips(6, 0, side);
    ASSERT_EQ(six.size(), 6u);
    const double hours[] = {0, 2, 4, 6, 8, 10};
    for (std::size_t i = 0; i < six.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(six[i].offset.x(), clock(hours[i]).x(), scanRadarTolerance);
        EXPECT_NEAR(six[i].offset.y(), clock(hours[i]).y(), scanRadarTolerance);
        EXPECT_DOUBLE_EQ(six[i].side, 0.19 * side);
        EXPECT_EQ(six[i].symbol, static_cast<int>(i));
        EXPECT_FALSE(six[i].icon);
    }
    // A single blip stands at the top, not in the centre. Without symbols there are no blips, even
    // with 3 icons on offer.
    const auto one = radarBlips(1, 0, side);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_NEAR(one[0].offset.x(), 0, scanRadarTolerance);
    EXPECT_NEAR(one[0].offset.y(), -radius, scanRadarTolerance);
    EXPECT_TRUE(radarBlips(0, 3, side).empty());
}

// The symbol count fixes the number of blips. With 3 symbols and 5 icons, three blips show icons
// and two icons are dropped; with 4 symbols and 1 icon, only the first blip changes.
TEST(ScanRadarGeometry, AppIconsReplaceTheFirstSymbolsAndNoMore) {
    const struct {
        int symbols;
        int icons;
        std::vector<bool> showsIcon;
    } cases[] = {
        {3, 5, {true, true, true}},
        {4, 1, {true, false, false, false}},
        {2, 0, {false, false}},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(::testing::Message() << item.symbols << " symbols, " << item.icons << " icons");
        const auto blips = radarBlips(item.symbols, item.icons, 156);
        std::vector<bool> showsIcon;
        for (const auto& blip : blips) {
            showsIcon.push_back(blip.icon.has_value());
            if (blip.icon) {
                // Blip i takes icon i, so the apps keep their order around the ring.
                EXPECT_EQ(*blip.icon, blip.symbol);
            }
        }
        EXPECT_EQ(showsIcon, item.showsIcon);
    }
}

// A turn takes 2.8 seconds, so 0.7 s gives 0.7 / 2.8 * 360 = 90 degrees. At 6.3 s the beam has
// made 2.25 turns and is at 90 again. At rest the elapsed time is ignored and the angle is -32.
TEST(ScanRadarGeometry, TheBeamTurnsOnlyWhileScanningWithMotion) {
    const struct {
        double seconds;
        bool scanning;
        bool reduce;
        double angle;
    } cases[] = {
        {0.7, true, false, 90},   {2.8, true, false, 0},  {1.4, true, false, 180},
        {0.7, false, false, -32}, {0.7, true, true, -32}, {5.6 + 0.7, true, false, 90},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(::testing::Message()
                     << item.seconds << " s, scanning " << item.scanning << ", reduced " << item.reduce);
        // The comparison does not wrap around: at 2.8 s a result of about 360 would fail where
        // about 0 passes.
        EXPECT_NEAR(beamAngle(item.seconds, item.scanning, item.reduce), item.angle, 1e-6);
    }
}

// Calls paint directly, so no scene graph is involved, and sets the size by hand because nothing
// lays the item out.
QImage scanRadarAtRest(bool scanning, bool reduce) {
    ScanRadarDiskItem radar;
    radar.setSize({156, 156});
    radar.setIsScanning(scanning);
    radar.setReduceMotion(reduce);
    QImage image(156, 156, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, which would make the alpha check on the corners
    // meaningless.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    radar.paint(&painter);
    painter.end();
    return image;
}

// The colour 0.4 x side from the centre at `degrees` clockwise from the
// right-hand radius.
QColor scanRadarSample(const QImage& image, double degrees) {
    const double angle = degrees * std::numbers::pi / 180;
    // At -45 degrees this reads pixel (122, 34), from 78 + 44.12 and 78 - 44.12; negative angles
    // lie above the radius because y grows downward.
    const double radius = 0.4 * 156;
    return image.pixelColor(static_cast<int>(std::lround(78 + radius * std::cos(angle))),
                            static_cast<int>(std::lround(78 + radius * std::sin(angle))));
}

TEST(ScanRadarPixels, AtRestTheBeamLiesAboveTheRightHandRadiusAndNeverOutsideTheDisk) {
    // The radar draws the same in both appearances; it is checked at rest,
    // idle and during a scan under reduce motion.
    for (const auto& [scanning, reduce] : {std::pair{false, false}, std::pair{true, true}}) {
        SCOPED_TRACE(::testing::Message() << "scanning " << scanning << ", reduced " << reduce);
        const auto image = scanRadarAtRest(scanning, reduce);
        // The resting beam covers -45 degrees and tints it green, while +45 degrees shows the red
        // disk. Comparing channels leaves room for small shifts of shade that exact colours would
        // not.
        const QColor above = scanRadarSample(image, -45);
        const QColor below = scanRadarSample(image, 45);
        EXPECT_GT(above.green(), above.red()) << above.name().toStdString();
        EXPECT_GT(below.red(), below.green()) << below.name().toStdString();
        EXPECT_GT(below.red(), 2 * below.green()) << below.name().toStdString();
        // Corners lie outside the disk: nothing is drawn there.
        for (const QPoint corner : {QPoint(2, 2), QPoint(153, 2), QPoint(2, 153), QPoint(153, 153)})
            EXPECT_EQ(image.pixelColor(corner).alpha(), 0) << corner.x() << "," << corner.y();
    }
}

TEST(ScanRadarPixels, TheBeamTurnsOnlyWhileScanningWithMotion) {
    const struct {
        bool scanning;
        bool reduce;
        bool animating;
    } cases[] = {{false, false, false}, {true, false, true}, {true, true, false}, {false, true, false}};
    for (const auto& item : cases) {
        SCOPED_TRACE(::testing::Message() << "scanning " << item.scanning << ", reduced " << item.reduce);
        ScanRadarDiskItem radar;
        radar.setIsScanning(item.scanning);
        radar.setReduceMotion(item.reduce);
        EXPECT_EQ(radar.animating(), item.animating);
        // The angle is checked only at rest, because that of a turning beam depends on the time
        // passed.
        if (!item.animating) {
            EXPECT_DOUBLE_EQ(radar.angle(), beamRestAngle);
        }
        EXPECT_EQ(radar.acceptedMouseButtons(), Qt::NoButton);
    }
}

using ScanRadarComponent = fixtures::KitTest;

// The alias lets C++ reach the radar from the window. A side of 166 puts its centre at 83, which
// the position checks use.
constexpr auto scanRadarWindow = R"(import QtQuick
import QtQuick.Window
import Vantorel
Window {
    visible: true; width: 200; height: 200
    property alias radar: radar
    ScanRadar {
        id: radar
        width: 166; height: 166
        symbols: ["app.fill", "folder.fill", "doc.fill", "shippingbox.fill", "internaldrive.fill", "terminal.fill"]
    }
})";

// A null radar gives null, so the caller's assertion on the disk also catches a radar that was not
// found.
ScanRadarDiskItem* scanRadarDisk(QObject* radar) {
    return radar ? radar->findChild<ScanRadarDiskItem*>(QStringLiteral("scanRadar.disk")) : nullptr;
}

TEST_F(ScanRadarComponent, AppIconsTakeTheFirstBlipsAndSymbolsTheRest) {
    auto window = harness.create(QString::fromLatin1(scanRadarWindow));
    ASSERT_TRUE(window);
    auto* radar = window->property("radar").value<QQuickItem*>();
    ASSERT_TRUE(radar);
    radar->setProperty("appPaths", QStringList{QStringLiteral("/apps/Notes.app"), QStringLiteral("/apps/Mail.app")});
    fixtures::QmlHarness::process(50);
    std::vector<QQuickItem*> icons;
    // Walks the visual tree depth first, so icons are collected in child order; comparing icon i
    // with blip i relies on that.
    const std::function<void(QQuickItem*)> collect = [&](QQuickItem* item) {
        if (item->objectName() == QStringLiteral("scanRadar.appIcon")) icons.push_back(item);
        for (auto* next : item->childItems()) collect(next);
    };
    collect(radar);
    ASSERT_EQ(icons.size(), 6u);
    const QString expected[] = {QStringLiteral("/apps/Notes.app"), QStringLiteral("/apps/Mail.app")};
    for (std::size_t i = 0; i < icons.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(icons[i]->isVisible(), i < 2);
        EXPECT_EQ(icons[i]->property("bundlePath").toString(), i < 2 ? expected[i] : QString());
        // The blip stands where the geometry puts it: 12 o'clock first, then clockwise.
        const auto* blip = icons[i]->parentItem();
        const auto at = radarBlips(6, 2, 166)[i];
        // An item's x and y are its corner, so half its size is added to compare centres. Blip 0
        // is expected at (83, 83 - 0.31 * 166), which is (83, 31.54).
        EXPECT_NEAR(blip->x() + blip->width() / 2, 83 + at.offset.x(), 1e-6);
        EXPECT_NEAR(blip->y() + blip->height() / 2, 83 + at.offset.y(), 1e-6);
    }
    EXPECT_FALSE(radar->isEnabled());
}

TEST_F(ScanRadarComponent, RedrawsOnlyWhileAScanRunsWithMotionAndTheRadarIsShown) {
    const struct {
        bool reduce;
        bool scanning;
        bool shown;
        bool redrawing;
    } cases[] = {
        {false, true, true, true},
        {false, false, true, false},
        {false, true, false, false},
        {true, true, true, false},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "reduced " << item.reduce << ", scanning " << item.scanning << ", shown " << item.shown);
        // Declared before the window, so the setting is in force when the QML loads and outlasts
        // the window, which is destroyed first.
        fixtures::AppearanceOverride appearance(QStringLiteral("light"), item.reduce);
        auto window = harness.create(QString::fromLatin1(scanRadarWindow));
        ASSERT_TRUE(window);
        auto* radar = window->property("radar").value<QQuickItem*>();
        auto* disk = scanRadarDisk(radar);
        ASSERT_TRUE(disk);
        radar->setVisible(item.shown);
        radar->setProperty("isScanning", item.scanning);
        EXPECT_EQ(disk->redrawing(), item.redrawing);
        // Animating ignores visibility: a hidden radar still counts as animating while its
        // redrawing stops.
        EXPECT_EQ(radar->property("animating").toBool(), item.scanning && !item.reduce);
        if (item.scanning && !item.reduce) {
            // Shown again, a hidden radar picks its frames back up.
            radar->setVisible(true);
            EXPECT_TRUE(disk->redrawing());
        }
    }
}

}  // namespace
}  // namespace vantorel::kit
