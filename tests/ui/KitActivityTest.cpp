/*
 * Builds animated QML components through the fixture's harness and reads their properties back to
 * check scaling, fades and highlights. An AppearanceOverride is made before the component whose
 * motion it governs, and QmlHarness::process then lets time pass between reads. A value read with
 * no process call after a change shows what happens at once, while one read after it shows what
 * the animation reached. The suite names are aliases of one fixture class, so they differ in test
 * names alone.
 */
#include <gtest/gtest.h>

#include <QQuickItem>

#include <set>
#include <tuple>

#include "support/QmlHarness.h"
#include "ui/KitFixtures.h"

namespace vantorel {
namespace {

using fixtures::AppearanceOverride;
using fixtures::child;
using fixtures::QmlHarness;

using SweepingActivity = fixtures::KitTest;
using ScanContentCrossfade = fixtures::KitTest;
using Shimmer = fixtures::KitTest;

TEST_F(SweepingActivity, ScalesItsCanvasToTheShorterSide) {
    // The expected values fit a 64 by 34 canvas scaled by the smaller ratio. For 25 by 15 the
    // ratios are 25/64 = 0.39 and 15/34 = 0.44, so the width decides; for 128 by 34 the height
    // holds the scale at 1.
    const std::tuple<double, double, double> cases[] = {{128, 34, 1}, {32, 34, 0.5}, {25, 15, 25.0 / 64}};
    for (const auto& [width, height, scale] : cases) {
        SCOPED_TRACE(width);
        auto broom = harness.createType(QStringLiteral("SweepingActivity"),
                                        {{QStringLiteral("width"), width}, {QStringLiteral("height"), height}});
        ASSERT_TRUE(broom);
        EXPECT_DOUBLE_EQ(child(broom.get(), "canvas")->property("scale").toDouble(), scale);
    }
}

TEST_F(SweepingActivity, StandsStillWithOpaqueGlintsWhenMotionIsReduced) {
    AppearanceOverride still(QStringLiteral("light"), /*reduceMotion=*/true);
    auto broom = harness.createType(QStringLiteral("SweepingActivity"));
    ASSERT_TRUE(broom);
    // Time has to pass before the pose is read, since a broom that still moved could show its
    // resting angle at the first instant.
    QmlHarness::process(50);
    const auto pose = broom->property("pose").toMap();
    EXPECT_DOUBLE_EQ(pose.value(QStringLiteral("broomAngle")).toDouble(), 22);
    EXPECT_DOUBLE_EQ(child(broom.get(), "glints")->property("opacity").toDouble(), 1);
}

TEST_F(SweepingActivity, MovesWithTheClockOtherwise) {
    AppearanceOverride motion(QStringLiteral("light"));
    // The activity sits in a visible Window here, and the alias exposes it to C++ as a property of
    // the root object.
    auto broom = harness.create(QStringLiteral(R"(import QtQuick
import QtQuick.Window
import Vantorel
Window { visible: true; width: 80; height: 40; property alias broom: broom
    SweepingActivity { id: broom; anchors.fill: parent } })"));
    ASSERT_TRUE(broom);
    auto* activity = broom->property("broom").value<QObject*>();
    // The set drops repeated angles, so a broom at rest would leave one entry. Asking for at least
    // three distinct values out of five samples tolerates a few that coincide.
    std::set<double> angles;
    for (int i = 0; i < 5; ++i) {
        QmlHarness::process(90);
        angles.insert(activity->property("pose").toMap().value(QStringLiteral("broomAngle")).toDouble());
    }
    EXPECT_GT(angles.size(), 2u);
}

// isLoading is left unset, so a test that creates this without passing it relies on the component
// starting in its loading state.
constexpr auto kCrossfade = R"(import QtQuick
import Vantorel
ScanContentCrossfade {
    width: 200; height: 100
    loading: Component { SkeletonBar { width: 120 } }
    loaded: Component { Text { text: "Loaded" } }
})";

TEST_F(ScanContentCrossfade, StartsLoadedWithoutSkeletonOrAnimation) {
    // Passing isLoading at creation avoids a later change from loading to loaded. The opacities
    // are read without processing events, so a fade at startup would show up as a value other than
    // 0 or 1.
    auto crossfade = harness.create(QString::fromLatin1(kCrossfade), {{QStringLiteral("isLoading"), false}});
    ASSERT_TRUE(crossfade);
    EXPECT_DOUBLE_EQ(child(crossfade.get(), "loading")->property("opacity").toDouble(), 0);
    EXPECT_DOUBLE_EQ(child(crossfade.get(), "loaded")->property("opacity").toDouble(), 1);
    EXPECT_FALSE(child(crossfade.get(), "loading")->property("enabled").toBool());
}

TEST_F(ScanContentCrossfade, FadesOverAThirdOfASecondOrSwitchesAtOnceWhenStill) {
    {
        AppearanceOverride motion(QStringLiteral("light"));
        auto crossfade = harness.create(QString::fromLatin1(kCrossfade));
        ASSERT_TRUE(crossfade);
        crossfade->setProperty("isLoading", false);
        // After 100 ms of a fade of about 333 ms the opacity must lie strictly between its ends.
        // The further 350 ms brings the total to 450 ms, past the end.
        QmlHarness::process(100);
        const double midway = child(crossfade.get(), "loaded")->property("opacity").toDouble();
        EXPECT_GT(midway, 0);
        EXPECT_LT(midway, 1);
        QmlHarness::process(350);
        EXPECT_DOUBLE_EQ(child(crossfade.get(), "loaded")->property("opacity").toDouble(), 1);
    }
    // The block above has ended, so its override and crossfade are destroyed before reduced motion
    // is set. No events are processed below, which means the switch must happen inside
    // setProperty.
    AppearanceOverride still(QStringLiteral("light"), /*reduceMotion=*/true);
    auto crossfade = harness.create(QString::fromLatin1(kCrossfade));
    crossfade->setProperty("isLoading", false);
    EXPECT_DOUBLE_EQ(child(crossfade.get(), "loaded")->property("opacity").toDouble(), 1);
    EXPECT_DOUBLE_EQ(child(crossfade.get(), "loading")->property("opacity").toDouble(), 0);
}

TEST_F(Shimmer, NoHighlightIsDrawnWhenMotionIsReducedOrTheTextIsIdle) {
    const char* qml = R"(import QtQuick
import Vantorel
Item { width: 200; height: 40
    property alias bars: bars
    property alias shimmer: shimmer
    property alias text: text
    Row { id: bars; SkeletonBar { width: 80 } }
    Shimmer { id: shimmer; anchors.fill: bars }
    ShimmeringText { id: text; y: 20; text: "Measuring"; isActive: true }
})";
    {
        AppearanceOverride motion(QStringLiteral("light"));
        auto root = harness.create(QString::fromLatin1(qml));
        ASSERT_TRUE(root);
        EXPECT_TRUE(root->property("shimmer").value<QObject*>()->property("visible").toBool());
        auto* text = root->property("text").value<QObject*>();
        EXPECT_TRUE(child(text, "highlight")->property("visible").toBool());
        text->setProperty("isActive", false);
        // The highlight may take a moment to go after the text turns idle, so its absence is
        // checked after a wait.
        QmlHarness::process(300);
        EXPECT_FALSE(child(text, "highlight")->property("visible").toBool());
    }
    AppearanceOverride still(QStringLiteral("light"), /*reduceMotion=*/true);
    // The same QML is used again with isActive still true, so reduced motion alone must account
    // for the hidden highlights.
    auto root = harness.create(QString::fromLatin1(qml));
    ASSERT_TRUE(root);
    EXPECT_FALSE(root->property("shimmer").value<QObject*>()->property("visible").toBool());
    EXPECT_FALSE(child(root->property("text").value<QObject*>(), "highlight")->property("visible").toBool());
}

}  // namespace
}  // namespace vantorel
