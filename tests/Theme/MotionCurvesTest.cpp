/*
 * Checks the arithmetic behind the animations: springs and their easings, the scan ring, the
 * checkmark, confetti, the sweeping broom, shimmer bands and row insertion. Elapsed seconds,
 * fractions or flags are passed in as arguments, so the tests can sample chosen moments without a
 * clock or an event loop. Tolerances of 1e-9 absorb rounding in the trigonometry and in times that
 * have wrapped round a period.
 */
#include <gtest/gtest.h>

#include <QSizeF>

#include <algorithm>

#include "Theme/MotionCurves.h"

namespace vantorel::theme {
namespace {

TEST(Springs, StartAtRestAndSettleOnTheTargetWithinTheirDuration) {
    for (const Spring spring : {Spring{0.2, 0.85}, Spring{0.58, 0.62}, Spring{0.3, 1.0}}) {
        SCOPED_TRACE(spring.response);
        EXPECT_DOUBLE_EQ(springProgress(spring, 0), 0);
        const double settle = springSettleDuration(spring);
        EXPECT_GT(settle, spring.response / 2);
        // An underdamped spring can cross the target and leave it again, so a whole second after
        // the settle time is sampled, not just that one moment.
        for (double t = settle; t < settle + 1; t += 0.01) EXPECT_NEAR(springProgress(spring, t), 1, 0.0011);
    }
}

TEST(Springs, LowDampingOvershootsAndCriticalDampingDoesNot) {
    auto peak = [](Spring spring) {
        double highest = 0;
        for (double t = 0; t < 3; t += 0.002) highest = std::max(highest, springProgress(spring, t));
        return highest;
    };
    // A damping ratio of 0.62 overshoots by exp(-pi * 0.62 / sqrt(1 - 0.62^2)), about 8 percent,
    // which clears the 1.05 bound. At a ratio of 1.0 the spring only approaches its target.
    EXPECT_GT(peak({0.58, 0.62}), 1.05);
    EXPECT_LE(peak({0.3, 1.0}), 1.0);
}

TEST(Springs, EaseAlongTheSpringOverItsSettleDuration) {
    const Spring spring{0.58, 0.62};
    const EasingFunction ease = springEasingFunction(spring);
    EXPECT_DOUBLE_EQ(ease(0), 0);
    // The spring itself is only known to be within 0.0011 of 1 at its settle time, while the
    // easing has to end on 1 or the animation would stop short of its target. The samples below
    // therefore leave out both ends.
    EXPECT_DOUBLE_EQ(ease(1), 1);
    const double duration = springSettleDuration(spring);
    for (double t : {0.1, 0.25, 0.5, 0.9}) EXPECT_DOUBLE_EQ(ease(t), springProgress(spring, t * duration)) << t;
}

TEST(Springs, EqualSpringsShareAnEasingAndDifferentOnesDoNot) {
    // Easings come from a limited set of functions and compare equal when they share one, so
    // asking again for the same spring must give the same function.
    const EasingFunction charge = springEasingFunction({0.58, 0.62});
    const EasingFunction fill = springEasingFunction({0.2, 0.85});
    EXPECT_EQ(springEasingFunction({0.58, 0.62}), charge);
    EXPECT_NE(fill, charge);
    EXPECT_NE(fill(0.3), charge(0.3));
    // More distinct springs than there are functions: the last ones share
    // the function of the closest spring, and the first keep theirs.
    for (int i = 0; i < 64; ++i) springEasingFunction({1.0 + i * 0.01, 0.5});
    EXPECT_EQ(springEasingFunction({0.58, 0.62}), charge);
    // This spring is new when the set is already used up. It differs from the charge spring by
    // only 0.001 in response, which makes that one the closest.
    const EasingFunction crowded = springEasingFunction({0.581, 0.62});
    EXPECT_EQ(crowded, charge);
}

TEST(ScanRing, TurnsOnceEvery1Point1SecondsFromTwelveOClock) {
    EXPECT_DOUBLE_EQ(scanRingAngle(0, false), -90);
    EXPECT_NEAR(scanRingAngle(0.55, false), 90, 1e-9);
    EXPECT_NEAR(scanRingAngle(1.1 + 0.3, false), scanRingAngle(0.3, false), 1e-9);
    // In the first half of a turn, p = t / 1.1 is eased to 0.35p + 0.65 * 2p^2, part steady and
    // part accelerating. Half way, p = 0.5 gives 0.175 + 0.325 = 0.5, the half turn from -90 to 90
    // checked above.
    EXPECT_NEAR(scanRingAngle(0.3, false), (0.35 * 0.3 / 1.1 + 0.65 * 2 * std::pow(0.3 / 1.1, 2)) * 360 - 90, 1e-9);
    EXPECT_DOUBLE_EQ(scanRingAngle(0.3, true), -90);
}

TEST(Checkmark, DrawsTheFractionOfItsStrokeByLength) {
    const QRectF square(0, 0, 100, 100);
    const auto corners = checkmarkPoints(square);
    EXPECT_EQ(corners[0], QPointF(18, 56));
    EXPECT_EQ(corners[1], QPointF(42, 78));
    EXPECT_EQ(corners[2], QPointF(84, 26));

    // A fraction of 0 gives no points at all, not the start point alone.
    EXPECT_TRUE(trimmedPolyline(corners, 0).isEmpty());
    EXPECT_EQ(trimmedPolyline(corners, 1), (QList<QPointF>{corners[0], corners[1], corners[2]}));

    // The short stroke is about a third of the path: half draws all of it
    // and part of the long one.
    const QList<QPointF> half = trimmedPolyline(corners, 0.5);
    ASSERT_EQ(half.size(), 3);
    EXPECT_EQ(half[1], corners[1]);
    EXPECT_GT(half[2].x(), corners[1].x());
    EXPECT_LT(half[2].x(), corners[2].x());

    // A tenth is about 9.9 of the path's 99.4, less than the short stroke's 32.6, so the line ends
    // inside the first stroke and has just two points.
    const QList<QPointF> tenth = trimmedPolyline(corners, 0.1);
    ASSERT_EQ(tenth.size(), 2);
    EXPECT_LT(tenth[1].x(), corners[1].x());
}

TEST(Confetti, ParticleFiveRisesFromItsLaunchPointAndLandsAt1Point51Seconds) {
    const auto particles = confettiParticles();
    ASSERT_EQ(particles.size(), 9u);
    const ConfettiParticle& five = particles[5];
    EXPECT_EQ(five.id, 5);
    EXPECT_EQ(confettiCenter(five, QSizeF(600, 400), false), QPointF(358, 328));
    // Y grows downwards, so going from 328 to 98 lifts the particle by 230 while x stays the same.
    EXPECT_EQ(confettiCenter(five, QSizeF(600, 400), true), QPointF(358, 98));
    EXPECT_DOUBLE_EQ(five.delay + confettiFlightSeconds, 1.51);
    EXPECT_EQ(five.endScale, 1.15);
    for (std::size_t i = 0; i < particles.size(); ++i) EXPECT_EQ(particles[i].id, int(i));
}

TEST(SweepingBroom, ScalesToTheShorterSideOfItsCanvas) {
    struct Case {
        double width, height, scale;
    };
    // The scale is the smaller of width / 64 and height / 34. For 25 by 15 that is 25 / 64 = 0.39,
    // below 15 / 34 = 0.44, and the spare width of 128 by 34 changes nothing.
    const Case cases[] = {{128, 34, 1}, {32, 34, 0.5}, {64, 34, 1}, {25, 15, 25.0 / 64}, {64, 68, 1}, {64, 17, 0.5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        EXPECT_DOUBLE_EQ(sweepingScale(c.width, c.height), c.scale);
    }
}

TEST(SweepingBroom, StandsStillAtTwentyTwoDegreesWithOpaqueGlintsWhenMotionIsReduced) {
    for (double seconds : {0.0, 0.4, 1234.5}) {
        EXPECT_EQ(sweepingPose(seconds, true), (SweepingPose{0, 22, 0, 1, 0}));
    }
}

TEST(SweepingBroom, SwingsOncePerOnePointSixSeconds) {
    const auto atQuarter = sweepingPose(0.4, false);  // sin(pi/2)
    EXPECT_NEAR(atQuarter.swing, 1, 1e-9);
    EXPECT_NEAR(atQuarter.broomAngle, 54, 1e-9);
    EXPECT_NEAR(atQuarter.broomX, 19, 1e-9);
    EXPECT_NEAR(atQuarter.glintX, -7, 1e-9);
    EXPECT_NEAR(atQuarter.glintOpacity, 1, 1e-9);
    // Seven whole periods bring the sine back to 0, where the glint has faded to 0.4 from its full
    // opacity at the peak.
    const auto atRest = sweepingPose(1.6 * 7, false);
    EXPECT_NEAR(atRest.swing, 0, 1e-9);
    EXPECT_NEAR(atRest.glintOpacity, 0.4, 1e-9);
    EXPECT_NEAR(sweepingPose(1.2, false).swing, -1, 1e-9);
}

TEST(Shimmer, BandsTravelFromBeforeTheContentToPastIt) {
    EXPECT_DOUBLE_EQ(shimmerBandOffset(0, 100), -100);
    EXPECT_DOUBLE_EQ(shimmerBandOffset(0.5, 100), 0);
    EXPECT_DOUBLE_EQ(shimmerBandOffset(1, 100), 100);
    EXPECT_DOUBLE_EQ(textShimmerBandOffset(0, 50, 100), -50);
    // This function takes seconds and wraps them at 1.6, unlike shimmerBandOffset, which takes a
    // fraction. A band of 50 over a content of 100 travels 150 from -50, so half a period gives
    // -50 + 75 = 25. The next time wraps to a quarter period, -50 + 37.5 = -12.5.
    EXPECT_DOUBLE_EQ(textShimmerBandOffset(0.8, 50, 100), 25);
    EXPECT_NEAR(textShimmerBandOffset(1.6 * 3 + 0.4, 50, 100), -12.5, 1e-9);
}

TEST(RowInsertion, NewRowsStartBlurredLowAndSmallerAndSettleAtTheIdentity) {
    EXPECT_EQ(rowInsertionStart, (RowAppearance{8, 0, 12, 0.985}));
    // The end has to be the neutral state, or a settled row would stay visibly altered after its
    // animation.
    EXPECT_EQ(rowInsertionEnd, (RowAppearance{0, 1, 0, 1}));
}

}  // namespace
}  // namespace vantorel::theme
