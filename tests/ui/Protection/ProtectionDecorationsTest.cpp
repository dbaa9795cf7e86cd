/*
 * Checks the decorated page background in two layers: the geometry as pure functions of time, size
 * and reduced motion, and the painted item by its pixels. The geometry tests recompute the curves
 * on their own and compare within a small tolerance. The pixel test paints into an image without a
 * window and relies on the resting pose to know where the crawler is.
 */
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
            // Index 2 is the last point of a leg, the one farthest along, so it shows which side
            // the leg is on.
            EXPECT_LT(shape.legs[k][2].x(), shape.centre.x());
            EXPECT_GT(shape.legs[k + 4][2].x(), shape.centre.x());
            for (int point = 0; point < 3; ++point)
                EXPECT_DOUBLE_EQ(shape.legs[k][point].y(), shape.legs[k + 4][point].y());
        }
        EXPECT_EQ(shape.body, QRectF(shape.centre.x() - 13, shape.centre.y() - 4, 26, 24));
        EXPECT_EQ(shape.head, QRectF(shape.centre.x() - 8, shape.centre.y() - 15, 16, 15));
    }

    // The time of 42 is ignored under reduced motion. The pose is that of time zero, where the
    // sine is 0 and the cosine 1, so the height is 0.68 + 0.14 = 0.82.
    const auto resting = crawler(42.0, w, h, true);
    EXPECT_NEAR(resting.centre.x(), 0.68 * w, protectionTolerance);
    EXPECT_NEAR(resting.centre.y(), 0.82 * h, protectionTolerance);
    // These are the heights of the four pairs relative to the centre. A leg's last point lies 5
    // lower, so the first pair ends at -16 + 5 = -11.
    const double dys[] = {-16, -5, 6, 17};
    for (int leg = 0; leg < 8; ++leg)
        EXPECT_NEAR(resting.legs[leg][2].y(), resting.centre.y() + dys[leg % 4] + 5, 1e-9) << leg;
}

TEST(ProtectionGeometry, AdjacentLegPairsMoveInOppositePhase) {
    // None of these times makes the sine zero; if it were, every leg would be still and the
    // opposite signs would prove nothing.
    for (const double t : {0.1, 0.4, 1.0, 2.3}) {
        SCOPED_TRACE(t);
        const auto shape = crawler(t, 800, 600, false);
        const double dys[] = {-16, -5, 6, 17};
        double wiggles[4];
        // Subtracting the resting height leaves only the movement. At 0.1 the first pair is off by
        // 5 × sin(0.5), about 2.4, and the second by -2.4.
        for (int k = 0; k < 4; ++k) wiggles[k] = shape.legs[k][2].y() - (shape.centre.y() + dys[k] + 5);
        EXPECT_NEAR(wiggles[0], 5 * std::sin(5 * t), 1e-9);
        for (int k = 0; k + 1 < 4; ++k) EXPECT_NEAR(wiggles[k], -wiggles[k + 1], 1e-9);
    }
}

TEST(ProtectionGeometry, ThePinkWashIsOnlyInTheLightAppearance) {
    // The dark appearance gives no value at all, not a pair of zeros, so callers have to test the
    // result before reading it.
    EXPECT_FALSE(pinkWash(true));
    ASSERT_TRUE(pinkWash(false));
    EXPECT_DOUBLE_EQ(pinkWash(false)->first, 0.24);
    EXPECT_DOUBLE_EQ(pinkWash(false)->second, 0.08);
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
        // Fixes the crawler in its resting pose, so the body can be sampled at a known place, and
        // is why no animation is expected below.
        background.setReduceMotion(true);
        // A new image has undefined contents, so the sampled pixels mean something only because
        // painting covers them.
        QImage image(400, 300, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        background.paint(&painter);
        painter.end();
        // Top left is clear of the crawler: the surface, washed in light.
        const QColor corner = image.pixelColor(1, 1);
        if (dark) {
            EXPECT_EQ(corner.rgb(), surface.rgb());
        } else {
            // Pink has far less green than the surface, so a lower green value means a stronger
            // wash.
            EXPECT_NE(corner.rgb(), surface.rgb());
            // The wash is stronger at the top leading corner than at the bottom trailing one.
            EXPECT_LT(corner.green(), image.pixelColor(398, 298).green());
        }
        // The resting crawler's body sits at (0.68 w, 0.82 h).
        const QColor body = image.pixelColor(static_cast<int>(0.68 * 400), static_cast<int>(0.82 * 300) + 4);
        // The sample lies near (272, 250). The body reaches from 4 above the centre to 20 below
        // it, so 4 below is inside.
        EXPECT_LT(body.green(), corner.green()) << body.name().toStdString();
        EXPECT_FALSE(background.animating());
        // The integer division gives 41 milliseconds, and the bounds accept 41 or 42, so rounding
        // either way passes.
        EXPECT_LE(background.frameInterval(), 1000 / 24 + 1);
        EXPECT_GE(background.frameInterval(), 1000 / 24);
        // The background accepts no mouse buttons, so it does not take clicks meant for the page.
        EXPECT_EQ(background.acceptedMouseButtons(), Qt::NoButton);
    }
}

}  // namespace
}  // namespace vantorel::protection
