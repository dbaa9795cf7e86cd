/*
 * Checks the timing and end states of completion and navigation animations by setting QML
 * properties from C++ and reading others back. Tests that depend on motion hold an
 * AppearanceOverride for their whole body, created before the component. Reads made straight after
 * setProperty pin down what must change synchronously, and reads after QmlHarness::process or
 * processUntil pin down what an animation or delay leads to. The waits are chosen around the
 * delays under test, so changing a duration in QML can require changing them here.
 */
#include <gtest/gtest.h>

#include <QQuickItem>

#include "support/QmlHarness.h"
#include "ui/KitFixtures.h"

namespace vantorel {
namespace {

using fixtures::AppearanceOverride;
using fixtures::child;
using fixtures::QmlHarness;

// Adds a factory to the common fixture, because the bolt tests differ in the token they start
// with. The caller owns the returned object and must check it for null before use. The default
// token 0 stands for no flash yet.
class CompletionBoltAnchor : public fixtures::KitTest {
protected:
    std::unique_ptr<QObject> boltAnchor(int token = 0) {
        return harness.createType(QStringLiteral("CompletionBoltAnchor"), {{QStringLiteral("flashToken"), token}});
    }
};
using CompletionTimeTagline = fixtures::KitTest;
using AppNavIcon = fixtures::KitTest;
using AppNavRow = fixtures::KitTest;
using CompletionCheckmarkBadge = fixtures::KitTest;
using CleanupCompletionConfettiBurst = fixtures::KitTest;

TEST_F(CompletionBoltAnchor, ChargesSeventyMillisecondsAfterANewToken) {
    AppearanceOverride motion(QStringLiteral("light"));
    auto bolt = boltAnchor();
    ASSERT_TRUE(bolt);
    // The wait is longer than the 70 ms charge delay, so a flash wrongly started by token 0 would
    // have shown by now.
    QmlHarness::process(100);
    EXPECT_FALSE(bolt->property("isEnergized").toBool()) << "token 0 never plays";
    EXPECT_EQ(bolt->property("echoGeneration").toInt(), 0);

    bolt->setProperty("flashToken", 1);
    // Read before any events run: the new token must start the delay, not charge the bolt
    // directly.
    EXPECT_FALSE(bolt->property("isEnergized").toBool());
    EXPECT_TRUE(QmlHarness::processUntil([&] { return bolt->property("isEnergized").toBool(); }));
    EXPECT_EQ(bolt->property("echoGeneration").toInt(), 1);
    EXPECT_TRUE(child(bolt.get(), "echoRings")->property("active").toBool());
    // Being active does not prove that the rings exist, since a Loader whose component fails to
    // load stays active with a null item. Both properties are therefore checked.
    EXPECT_TRUE(child(bolt.get(), "echoRings")->property("item").value<QObject*>()) << "the rings were not made";

    // Writing the value already held must not count as a new token. The 100 ms that follow would
    // be enough for a replay to raise echoGeneration to 2.
    bolt->setProperty("flashToken", 1);
    QmlHarness::process(100);
    EXPECT_EQ(bolt->property("echoGeneration").toInt(), 1) << "the same token does not replay";
}

TEST_F(CompletionBoltAnchor, TwoTokensWithinSeventyMillisecondsPlayOneFlash) {
    AppearanceOverride motion(QStringLiteral("light"));
    auto bolt = boltAnchor();
    ASSERT_TRUE(bolt);
    bolt->setProperty("flashToken", 1);
    // Token 2 arrives before events are processed, so the delay for token 1 is still pending.
    // echoGeneration counts flashes played, not tokens received: tokens 1 and 2 give 1, and token
    // 3 later brings it to 2.
    bolt->setProperty("flashToken", 2);
    QmlHarness::process(200);
    EXPECT_EQ(bolt->property("echoGeneration").toInt(), 1);
    EXPECT_TRUE(bolt->property("isEnergized").toBool());

    bolt->setProperty("flashToken", 3);
    EXPECT_FALSE(bolt->property("isEnergized").toBool()) << "a new token snaps the bolt back to rest first";
    QmlHarness::process(200);
    EXPECT_EQ(bolt->property("echoGeneration").toInt(), 2);
}

TEST_F(CompletionBoltAnchor, WithReducedMotionChargesAtOnceWithoutRings) {
    AppearanceOverride still(QStringLiteral("light"), /*reduceMotion=*/true);
    // Starting with a token other than 0 asks for a flash at creation. With motion reduced the
    // bolt must be charged before events run, and the 120 ms below would reveal a delayed echo.
    auto bolt = boltAnchor(4);
    ASSERT_TRUE(bolt);
    EXPECT_TRUE(bolt->property("isEnergized").toBool());
    QmlHarness::process(120);
    EXPECT_EQ(bolt->property("echoGeneration").toInt(), 0);
    EXPECT_FALSE(child(bolt.get(), "echoRings")->property("active").toBool());
}

TEST_F(CompletionTimeTagline, ShowsTheBoltBelowThreeSecondsAndTheClockFromThree) {
    // The limit itself belongs to the clock: 2.9 gives the bolt, 3.0 already the clock.
    const std::pair<double, const char*> cases[] = {{2.9, "bolt"}, {3.0, "clock"}, {45, "clock"}};
    for (const auto& [seconds, mark] : cases) {
        SCOPED_TRACE(seconds);
        // timeText stays "2.9 seconds" even for 45 elapsed seconds, which shows that the tagline
        // prints the text it is given and uses the number to choose the mark.
        auto tagline = harness.createType(
            QStringLiteral("CompletionTimeTagline"),
            {{QStringLiteral("elapsedSeconds"), seconds}, {QStringLiteral("timeText"), QStringLiteral("2.9 seconds")}});
        ASSERT_TRUE(tagline);
        ASSERT_TRUE(child(tagline.get(), mark));
        EXPECT_TRUE(child(tagline.get(), mark)->property("item").value<QObject*>()) << "the mark was not made";
        EXPECT_EQ(child(tagline.get(), "time")->property("text").toString(), QStringLiteral("2.9 seconds"));
    }
}

TEST_F(AppNavIcon, SpringsToTheFilledSymbolWhenSelectedAndSnapsBack) {
    AppearanceOverride motion(QStringLiteral("light"));
    auto icon =
        harness.createType(QStringLiteral("AppNavIcon"), {{QStringLiteral("systemImage"), QStringLiteral("trash")}});
    ASSERT_TRUE(icon);
    EXPECT_DOUBLE_EQ(icon->property("fillProgress").toDouble(), 0);
    EXPECT_EQ(icon->property("filledSystemImage").toString(), QStringLiteral("trash.fill"));

    icon->setProperty("isSelected", true);
    // A bound is used instead of exactly 0, leaving room for the spring to have taken a first
    // step.
    EXPECT_LT(icon->property("fillProgress").toDouble(), 0.5) << "selection starts from the outline";
    QmlHarness::process(400);
    // The spring must come to rest on 1 itself after 400 ms, as a value merely close to it would
    // fail this comparison.
    EXPECT_DOUBLE_EQ(icon->property("fillProgress").toDouble(), 1);
    EXPECT_DOUBLE_EQ(child(icon.get(), "filledSymbol")->property("scale").toDouble(), 1);

    icon->setProperty("isSelected", false);
    EXPECT_DOUBLE_EQ(icon->property("fillProgress").toDouble(), 0) << "deselecting returns the outline at once";

    // Selecting starts the spring again from 0, and the symbol changes before any events run. The
    // progress must then jump to 1, so a changed symbol does not continue the spring of the
    // previous one.
    icon->setProperty("isSelected", true);
    icon->setProperty("systemImage", QStringLiteral("gearshape"));
    EXPECT_DOUBLE_EQ(icon->property("fillProgress").toDouble(), 1) << "a new symbol shows its filled form at once";
}

TEST_F(AppNavIcon, WithReducedMotionSwitchesDirectly) {
    AppearanceOverride still(QStringLiteral("light"), /*reduceMotion=*/true);
    auto icon =
        harness.createType(QStringLiteral("AppNavIcon"), {{QStringLiteral("systemImage"), QStringLiteral("globe")}});
    ASSERT_TRUE(icon);
    // No events are processed between the selection and the read, so even a very short animation
    // would fail here.
    icon->setProperty("isSelected", true);
    EXPECT_DOUBLE_EQ(icon->property("fillProgress").toDouble(), 1);
}

TEST_F(AppNavRow, SelectionEmboldensTheTitleAndShowsTheAccessory) {
    auto row = harness.createType(QStringLiteral("AppNavRow"),
                                  {{QStringLiteral("title"), QStringLiteral("App Caches")},
                                   {QStringLiteral("systemImage"), QStringLiteral("internaldrive")},
                                   {QStringLiteral("accessory"), QStringLiteral("value")},
                                   {QStringLiteral("accessoryText"), QStringLiteral("1.2 GB")}});
    ASSERT_TRUE(row);
    auto* title = child(row.get(), "title");
    EXPECT_EQ(title->property("font").value<QFont>().weight(), QFont::Medium);
    row->setProperty("isSelected", true);
    EXPECT_EQ(title->property("font").value<QFont>().weight(), QFont::DemiBold);
    EXPECT_TRUE(child(row.get(), "accessoryValue")->property("visible").toBool());
    EXPECT_FALSE(child(row.get(), "accessoryProgress")->property("active").toBool());

    // Changing the kind on a live row must bring up the progress accessory, which was inactive
    // while a value was shown.
    row->setProperty("accessory", QStringLiteral("progress"));
    EXPECT_TRUE(child(row.get(), "accessoryProgress")->property("active").toBool());
}

TEST_F(CompletionCheckmarkBadge, DrawsNoStrokeAtZeroAndTheWholePathAtOne) {
    auto badge = harness.createType(QStringLiteral("CompletionCheckmarkBadge"), {{QStringLiteral("progress"), 0.0}});
    ASSERT_TRUE(badge);
    auto* mark = qobject_cast<QQuickItem*>(child(badge.get(), "checkmark"));
    ASSERT_TRUE(mark);
    // The badge is 88 wide and the mark takes what is left after 44, so the mark's own side is
    // also 44.
    EXPECT_DOUBLE_EQ(mark->width(), 88 - 44);
    EXPECT_TRUE(mark->property("points").toList().isEmpty());
    badge->setProperty("progress", 1.0);
    const QVariantList whole = mark->property("points").toList();
    ASSERT_EQ(whole.size(), 3);
    // Points are fractions of the mark's side: the stroke ends at 0.84 and 0.26 of 44, which is
    // (36.96, 11.44). Three points make the two segments of the tick.
    EXPECT_EQ(whole.last().toPointF(), QPointF(0.84 * 44, 0.26 * 44));
}

TEST_F(CleanupCompletionConfettiBurst, ParticlesRiseAfterTheirDelaysAndFade) {
    AppearanceOverride motion(QStringLiteral("light"));
    auto burst = harness.createType(QStringLiteral("CleanupCompletionConfettiBurst"),
                                    {{QStringLiteral("width"), 600}, {QStringLiteral("height"), 400}});
    ASSERT_TRUE(burst);
    QList<QQuickItem*> particles;
    for (QQuickItem* item : qobject_cast<QQuickItem*>(burst.get())->childItems()) {
        // The burst may have other child items, so particles are recognised by their flown
        // property. Indexing them below relies on childItems giving them in the order they were
        // created.
        if (item->property("flown").isValid()) particles << item;
    }
    ASSERT_EQ(particles.size(), 9);
    QQuickItem* five = particles[5];
    // x and y are an item's top left corner, so half the size is added to compare centres. These
    // are the starting positions, read before any events are processed.
    EXPECT_DOUBLE_EQ(five->y() + five->height() / 2, 328);
    EXPECT_DOUBLE_EQ(five->x() + five->width() / 2, 358);
    // After 60 ms particle 0 has left, while particle 5 is still inside its 160 ms delay.
    QmlHarness::process(60);
    EXPECT_TRUE(particles[0]->property("flown").toBool());
    EXPECT_FALSE(five->property("flown").toBool()) << "particle 5 waits 0.16 s";
    QmlHarness::process(1700);
    // The centre has risen by 230, from 328 to 98. The final scale of 1.15 does not disturb this
    // sum, because scaling an item leaves its y and height unchanged.
    EXPECT_DOUBLE_EQ(five->y() + five->height() / 2, 98);
    EXPECT_DOUBLE_EQ(five->opacity(), 0);
    EXPECT_DOUBLE_EQ(five->scale(), 1.15);
}

}  // namespace
}  // namespace vantorel
