#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <cmath>
#include <numbers>

#include "Views/Uninstaller/AppGroupMotion.h"
#include "Views/Uninstaller/InstalledAppIcon.h"

namespace vantorel::Uninstaller {
namespace {

// The spring's highest point and when it comes, against the damped
// oscillator's closed forms: an underdamped spring overshoots by
// exp(-pi zeta / sqrt(1 - zeta^2)) at half its damped period; a critically
// damped one never passes 1.
TEST(AppGroupMotionTest, TheSpringOvershootsAsItsDampingSaysAndSettlesAtOne) {
    struct Case {
        AppSpring spring;
        double peak;         // highest position
        double peakSeconds;  // when, for an underdamped spring
    };
    const auto underdamped = [](AppSpring spring) {
        const double zeta = spring.dampingFraction;
        const double natural = 2 * std::numbers::pi / spring.response;
        return Case{spring, 1 + std::exp(-std::numbers::pi * zeta / std::sqrt(1 - zeta * zeta)),
                    std::numbers::pi / (natural * std::sqrt(1 - zeta * zeta))};
    };
    for (const auto& test : {underdamped(fanSpreadSpring), underdamped({0.28, 0.86}), underdamped({0.5, 0.3}),
                             Case{{0.3, 1.0}, 1.0, -1}, Case{{0.3, 1.4}, 1.0, -1}}) {
        const auto& spring = test.spring;
        SCOPED_TRACE(::testing::Message() << spring.response << " s, " << spring.dampingFraction);
        EXPECT_EQ(springPosition(spring, 0), 0);
        double peak = 0;
        double peakAt = 0;
        for (double t = 0.0005; t < 3; t += 0.0005)
            if (const double at = springPosition(spring, t); at > peak) {
                peak = at;
                peakAt = t;
            }
        EXPECT_NEAR(peak, test.peak, 1e-4);
        if (test.peakSeconds > 0) EXPECT_NEAR(peakAt, test.peakSeconds, 0.001);
        const double settled = springSettlingSeconds(spring);
        EXPECT_GT(settled, spring.response / 4);
        EXPECT_LT(settled, 3.0);
        for (double t = settled; t < settled + 1; t += 0.01) EXPECT_NEAR(springPosition(spring, t), 1, 0.002);
        EXPECT_GT(std::abs(springPosition(spring, settled - 0.002) - 1), 0.0015);
    }
}

// The fan's spread and a suite's opening each play their own spring: the
// curve follows it, ends exactly at 1 and overshoots as its damping says.
TEST(AppGroupMotionTest, EachEasingPlaysItsSpringFromZeroToExactlyOneWithItsOvershoot) {
    const AppGroupMotion motion;
    struct Case {
        const char* name;
        QEasingCurve curve;
        int durationMs;
        AppSpring spring;
        double overshootAbove;
        double overshootBelow;
    };
    const Case cases[] = {
        {"fan spread", motion.fanSpreadEasing(), motion.fanSpreadDuration(), fanSpreadSpring, 1.03, 1.05},
        {"group expand", motion.groupExpandEasing(), motion.groupExpandDuration(), groupExpandSpring, 1.003, 1.008},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const double seconds = test.durationMs / 1000.0;
        EXPECT_NEAR(seconds, springSettlingSeconds(test.spring), 0.001);
        EXPECT_EQ(test.curve.valueForProgress(0), 0);
        EXPECT_EQ(test.curve.valueForProgress(1), 1);
        double highest = 0;
        for (double p = 0; p <= 1; p += 0.001) {
            highest = std::max(highest, test.curve.valueForProgress(p));
            EXPECT_NEAR(test.curve.valueForProgress(p), springPosition(test.spring, p * seconds), 0.002) << p;
        }
        EXPECT_GT(highest, test.overshootAbove);
        EXPECT_LT(highest, test.overshootBelow);
    }
}

// The shadow of a square icon: black everywhere, as dark as the opacity
// says inside, fading out across the blur's radius, nothing for a
// transparent icon.
TEST(AppGroupMotionTest, AnIconsShadowIsItsShapeBlurredAndDarkenedByTheOpacity) {
    QImage square(20, 20, QImage::Format_ARGB32);
    square.fill(QColor(200, 60, 30));
    struct Case {
        int radius;
        int side;
    };
    for (const auto& test : {Case{3, 26}, Case{0, 20}, Case{5, 30}}) {
        SCOPED_TRACE(test.radius);
        const auto shadow = appIconShadow(square, test.radius, 0.35);
        ASSERT_EQ(shadow.size(), QSize(test.side, test.side));
        const int middle = test.side / 2;
        EXPECT_NEAR(qAlpha(shadow.pixel(middle, middle)), 89, 1);
        for (int y = 0; y < shadow.height(); ++y)
            for (int x = 0; x < shadow.width(); ++x) {
                const QRgb pixel = shadow.pixel(x, y);
                ASSERT_EQ(qRed(pixel) + qGreen(pixel) + qBlue(pixel), 0) << x << "," << y;
            }
        if (test.radius == 0) {
            EXPECT_EQ(qAlpha(shadow.pixel(0, 0)), 89);
            continue;
        }
        // Across the edge: outside lighter than the edge, the edge lighter
        // than inside, the far corner lightest.
        const int edge = test.radius;
        EXPECT_LT(qAlpha(shadow.pixel(0, middle)), qAlpha(shadow.pixel(edge, middle)));
        EXPECT_LT(qAlpha(shadow.pixel(edge, middle)), qAlpha(shadow.pixel(2 * edge, middle)));
        EXPECT_GT(qAlpha(shadow.pixel(edge, middle)), 0);
        EXPECT_LT(qAlpha(shadow.pixel(0, 0)), qAlpha(shadow.pixel(0, middle)));
    }
    QImage clear(20, 20, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    const auto none = appIconShadow(clear, 3, 0.35);
    for (int y = 0; y < none.height(); ++y)
        for (int x = 0; x < none.width(); ++x) ASSERT_EQ(qAlpha(none.pixel(x, y)), 0);
    EXPECT_TRUE(appIconShadow(QImage(), 3, 0.35).isNull());
}

}  // namespace
}  // namespace vantorel::Uninstaller
