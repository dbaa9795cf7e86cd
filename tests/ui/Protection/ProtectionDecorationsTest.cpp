#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>
#include <numbers>

#include "Views/Protection/ProtectionDecorations.h"
#include "Views/Protection/ProtectionGeometry.h"

namespace vantorel::protection {
namespace {

constexpr double protectionTolerance = 1e-9;

TEST(ProtectionGeometry, TheRadarTakesTheSmallerSideCentredInItsSpace) {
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

TEST(ProtectionGeometry, BlipsStandClockwiseFromTwelveOnTheMiddleRing) {
    const double side = 156;
    const double radius = 0.31 * side;
    // 12, 2, 4, 6, 8 and 10 o'clock, y growing downward.
    const auto clock = [&](double hour) {
        const double angle = hour / 12 * 2 * std::numbers::pi - std::numbers::pi / 2;
        return QPointF(radius * std::cos(angle), radius * std::sin(angle));
    };
    const auto six = radarBlips(6, 0, side);
    ASSERT_EQ(six.size(), 6u);
    const double hours[] = {0, 2, 4, 6, 8, 10};
    for (std::size_t i = 0; i < six.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(six[i].offset.x(), clock(hours[i]).x(), protectionTolerance);
        EXPECT_NEAR(six[i].offset.y(), clock(hours[i]).y(), protectionTolerance);
        EXPECT_DOUBLE_EQ(six[i].side, 0.19 * side);
        EXPECT_EQ(six[i].symbol, static_cast<int>(i));
        EXPECT_FALSE(six[i].icon);
    }
    const auto one = radarBlips(1, 0, side);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_NEAR(one[0].offset.x(), 0, protectionTolerance);
    EXPECT_NEAR(one[0].offset.y(), -radius, protectionTolerance);
    EXPECT_TRUE(radarBlips(0, 3, side).empty());
}

TEST(ProtectionGeometry, AppIconsReplaceTheFirstSymbolsAndNoMore) {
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
                EXPECT_EQ(*blip.icon, blip.symbol);
            }
        }
        EXPECT_EQ(showsIcon, item.showsIcon);
    }
}

TEST(ProtectionGeometry, TheBeamTurnsOnlyWhileScanningWithMotion) {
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
        EXPECT_NEAR(beamAngle(item.seconds, item.scanning, item.reduce), item.angle, 1e-6);
    }
}

TEST(ProtectionGeometry, TheCrawlerWandersOnItsCurveAndRestsUnderReduceMotion) {
    const double w = 900;
    const double h = 600;
    for (const double t : {0.0, 3.0, 17.5, 100.0}) {
        SCOPED_TRACE(t);
        const auto shape = crawler(t, w, h, false);
        EXPECT_NEAR(shape.centre.x(), (0.68 + 0.18 * std::sin(t / 4)) * w, protectionTolerance);
        EXPECT_NEAR(shape.centre.y(), (0.68 + 0.14 * std::cos(t / 5)) * h, protectionTolerance);
        ASSERT_EQ(shape.legs.size(), 8u);
        // Left legs first, then right; the legs of a pair share their heights.
        for (int k = 0; k < 4; ++k) {
            EXPECT_LT(shape.legs[k][2].x(), shape.centre.x());
            EXPECT_GT(shape.legs[k + 4][2].x(), shape.centre.x());
            for (int point = 0; point < 3; ++point)
                EXPECT_DOUBLE_EQ(shape.legs[k][point].y(), shape.legs[k + 4][point].y());
        }
        EXPECT_EQ(shape.body, QRectF(shape.centre.x() - 13, shape.centre.y() - 4, 26, 24));
        EXPECT_EQ(shape.head, QRectF(shape.centre.x() - 8, shape.centre.y() - 15, 16, 15));
    }

    const auto resting = crawler(42.0, w, h, true);
    EXPECT_NEAR(resting.centre.x(), 0.68 * w, protectionTolerance);
    EXPECT_NEAR(resting.centre.y(), 0.82 * h, protectionTolerance);
    const double dys[] = {-16, -5, 6, 17};
    for (int leg = 0; leg < 8; ++leg)
        EXPECT_NEAR(resting.legs[leg][2].y(), resting.centre.y() + dys[leg % 4] + 5, 1e-9) << leg;
}

TEST(ProtectionGeometry, AdjacentLegPairsMoveInOppositePhase) {
    for (const double t : {0.1, 0.4, 1.0, 2.3}) {
        SCOPED_TRACE(t);
        const auto shape = crawler(t, 800, 600, false);
        const double dys[] = {-16, -5, 6, 17};
        double wiggles[4];
        for (int k = 0; k < 4; ++k) wiggles[k] = shape.legs[k][2].y() - (shape.centre.y() + dys[k] + 5);
        EXPECT_NEAR(wiggles[0], 5 * std::sin(5 * t), 1e-9);
        for (int k = 0; k + 1 < 4; ++k) EXPECT_NEAR(wiggles[k], -wiggles[k + 1], 1e-9);
    }
}

TEST(ProtectionGeometry, ThePinkWashIsOnlyInTheLightAppearance) {
    EXPECT_FALSE(pinkWash(true));
    ASSERT_TRUE(pinkWash(false));
    EXPECT_DOUBLE_EQ(pinkWash(false)->first, 0.24);
    EXPECT_DOUBLE_EQ(pinkWash(false)->second, 0.08);
}

QImage protectionRadarAtRest(bool scanning, bool reduce) {
    ScanRadarItem radar;
    radar.setSize({156, 156});
    radar.setIsScanning(scanning);
    radar.setReduceMotion(reduce);
    QImage image(156, 156, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    radar.paint(&painter);
    painter.end();
    return image;
}

// The colour 0.4 x side from the centre at `degrees` clockwise from the
// right-hand radius.
QColor protectionRadarSample(const QImage& image, double degrees) {
    const double angle = degrees * std::numbers::pi / 180;
    const double radius = 0.4 * 156;
    return image.pixelColor(static_cast<int>(std::lround(78 + radius * std::cos(angle))),
                            static_cast<int>(std::lround(78 + radius * std::sin(angle))));
}

TEST(ProtectionRadarPixels, AtRestTheBeamLiesAboveTheRightHandRadiusAndNeverOutsideTheDisk) {
    // The radar draws the same in both appearances; it is checked at rest,
    // idle and during a scan under reduce motion.
    for (const auto& [scanning, reduce] : {std::pair{false, false}, std::pair{true, true}}) {
        SCOPED_TRACE(::testing::Message() << "scanning " << scanning << ", reduced " << reduce);
        const auto image = protectionRadarAtRest(scanning, reduce);
        const QColor above = protectionRadarSample(image, -45);
        const QColor below = protectionRadarSample(image, 45);
        EXPECT_GT(above.green(), above.red()) << above.name().toStdString();
        EXPECT_GT(below.red(), below.green()) << below.name().toStdString();
        EXPECT_GT(below.red(), 2 * below.green()) << below.name().toStdString();
        // Corners lie outside the disk: nothing is drawn there.
        for (const QPoint corner : {QPoint(2, 2), QPoint(153, 2), QPoint(2, 153), QPoint(153, 153)})
            EXPECT_EQ(image.pixelColor(corner).alpha(), 0) << corner.x() << "," << corner.y();
    }
}

TEST(ProtectionRadarPixels, TheBeamTurnsOnlyWhileScanningWithMotion) {
    const struct {
        bool scanning;
        bool reduce;
        bool animating;
    } cases[] = {{false, false, false}, {true, false, true}, {true, true, false}, {false, true, false}};
    for (const auto& item : cases) {
        SCOPED_TRACE(::testing::Message() << "scanning " << item.scanning << ", reduced " << item.reduce);
        ScanRadarItem radar;
        radar.setIsScanning(item.scanning);
        radar.setReduceMotion(item.reduce);
        EXPECT_EQ(radar.animating(), item.animating);
        if (!item.animating) {
            EXPECT_DOUBLE_EQ(radar.angle(), beamRestAngle);
        }
        EXPECT_EQ(radar.acceptedMouseButtons(), Qt::NoButton);
    }
}

TEST(ProtectionBackgroundPixels, TheLightPageIsWashedPinkAndTheDarkOneIsNot) {
    const QColor surface(0xFF, 0xF2, 0xF7);
    const QColor pink(0xFF, 0x2D, 0x55);
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        ProtectionBackgroundItem background;
        background.setSize({400, 300});
        background.setIsDark(dark);
        background.setSurface(surface);
        background.setPink(pink);
        background.setReduceMotion(true);
        QImage image(400, 300, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        background.paint(&painter);
        painter.end();
        // Top left is clear of the crawler: the surface, washed in light.
        const QColor corner = image.pixelColor(1, 1);
        if (dark) {
            EXPECT_EQ(corner.rgb(), surface.rgb());
        } else {
            EXPECT_NE(corner.rgb(), surface.rgb());
            // The wash is stronger at the top leading corner than at the bottom trailing one.
            EXPECT_LT(corner.green(), image.pixelColor(398, 298).green());
        }
        // The resting crawler's body sits at (0.68 w, 0.82 h).
        const QColor body = image.pixelColor(static_cast<int>(0.68 * 400), static_cast<int>(0.82 * 300) + 4);
        EXPECT_LT(body.green(), corner.green()) << body.name().toStdString();
        EXPECT_FALSE(background.animating());
        EXPECT_LE(background.frameInterval(), 1000 / 24 + 1);
        EXPECT_GE(background.frameInterval(), 1000 / 24);
        EXPECT_EQ(background.acceptedMouseButtons(), Qt::NoButton);
    }
}

}  // namespace
}  // namespace vantorel::protection
