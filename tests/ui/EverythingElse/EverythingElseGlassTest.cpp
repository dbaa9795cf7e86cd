/*
 * Checks the progress capsule in two parts. The text tests pass a phase, a measurement that may be
 * null and the step now running to glassContent, and compare the title, subtitle and ring flag.
 * The motion tests drive RingMotion with explicit times in seconds, so the animation is checked
 * without a clock or any waiting.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Utilities/Formatting.h"
#include "Views/EverythingElse/EverythingElseGlass.h"

namespace vantorel::everythingElse {
namespace {

using Phase = EverythingElsePhase;
using Root = EverythingElseMeasureRoot;

// Plans a single root. Left unmeasured, it is the current root; with its Measured event applied,
// the plan still lists it but no root is left to walk.
EverythingElseMeasurement glassMeasurement(bool withCurrentRoot) {
    EverythingElseMeasurement measurement(ScanAccess::full);
    const auto home = std::filesystem::path(std::getenv("HOME") ? std::getenv("HOME") : "/home/user");
    const Root documents{EverythingElseGroup::documents, home / "Documents", Root::Kind::children, false, {}};
    measurement.apply(EverythingElseMeasureEvents::Planned{{documents}});
    if (!withCurrentRoot)
        measurement.apply(EverythingElseMeasureEvents::Measured{EverythingElseMeasuredRoot(documents, 10)});
    return measurement;
}

TEST(EverythingElseGlassTexts, TheCapsuleSaysWhatIsHappeningInEachPhase) {
    const auto current = glassMeasurement(true);
    const auto finished = glassMeasurement(false);
    struct Case {
        const char* name;
        Phase phase;
        const EverythingElseMeasurement* measurement;
        std::optional<ScanStep> running;
        QString title;
        QString subtitle;
    };
    // While waiting, the running step picks the text, and no step gives the same words as the
    // scan's own step. While measuring, a null measurement reads the same as one with no root
    // left.
    const Case cases[] = {
        {"waiting, nothing running", Phase::waiting, nullptr, std::nullopt, "Starting…", "Scans run one at a time."},
        {"waiting, itself running", Phase::waiting, nullptr, ScanStep::everythingElse, "Starting…",
         "Scans run one at a time."},
        {"waiting behind caches", Phase::waiting, nullptr, ScanStep::cachesAndDevTools,
         "Waiting for App Caches and Developer Tools", "Everything else is what they leave unsorted."},
        {"waiting behind large files", Phase::waiting, nullptr, ScanStep::largeFiles, "Waiting for Large Files",
         "Scans run one at a time."},
        {"measuring a root", Phase::measuring, &current, ScanStep::everythingElse, "Measuring Documents",
         QString::fromStdString(displayDirectoryPath(current.plannedRoots.front().url))},
        {"measuring, no root left", Phase::measuring, &finished, ScanStep::everythingElse, "Measuring…",
         "Finishing up"},
        {"measuring, nothing yet", Phase::measuring, nullptr, ScanStep::everythingElse, "Measuring…", "Finishing up"},
        {"ready", Phase::ready, &finished, std::nullopt, "Done", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto content = glassContent(c.phase, c.measurement, c.running);
        EXPECT_EQ(content.title, c.title);
        EXPECT_EQ(content.subtitle, c.subtitle);
    }
    // The expected subtitle above is built with the same formatter as the real one, so this
    // confirms separately that the text ends in the root's folder.
    EXPECT_TRUE(displayDirectoryPath(current.plannedRoots.front().url).ends_with("Documents"));
}

TEST(EverythingElseGlassTexts, TheRingShowsOnlyWithRootsPlanned) {
    const auto planned = glassMeasurement(true);
    // Has no plan, unlike a null pointer, which is no measurement at all. Neither shows a ring.
    const EverythingElseMeasurement empty(ScanAccess::full);
    EXPECT_TRUE(glassContent(Phase::measuring, &planned, ScanStep::everythingElse).showsRing);
    EXPECT_TRUE(glassContent(Phase::ready, &planned, std::nullopt).showsRing);
    EXPECT_FALSE(glassContent(Phase::measuring, &empty, ScanStep::everythingElse).showsRing);
    EXPECT_FALSE(glassContent(Phase::measuring, nullptr, ScanStep::everythingElse).showsRing);
    // Roots are planned here too, so the waiting phase alone hides the ring.
    EXPECT_FALSE(glassContent(Phase::waiting, &planned, ScanStep::largeFiles).showsRing);
}

TEST(EverythingElseRingMotion, ALowerReportNeverMovesTheArcBack) {
    auto motion = RingMotion::start(0.2, 0.4, 0);
    const double drawn = motion.value(1.0);
    // The new report of 0.1 lies below the starting value of 0.2, yet the arc must go on from
    // where it was drawn at second 1. The tolerance only absorbs rounding.
    motion = motion.continuing(0.1, 0.4, 1.0);
    for (const double t : {1.0, 1.1, 1.5, 3.0}) EXPECT_GE(motion.value(t), drawn - 1e-12) << t;
}

TEST(EverythingElseRingMotion, WithoutReportsItCreepsTowardsJustShortOfTheCeiling) {
    const auto motion = RingMotion::start(0.2, 0.5, 0);
    const double goal = 0.5 - RingMotion::creepMargin;
    // 63 % of the way after one time constant of six seconds.
    EXPECT_NEAR((motion.value(6) - 0.2) / (goal - 0.2), 1 - std::exp(-1.0), 1e-9);
    // After 60 seconds, ten time constants, about 0.005 % of a distance below 0.3 remains. That is
    // under 0.000014, inside the 0.0001 allowed, yet still short of the goal.
    EXPECT_LT(motion.value(60), goal);
    EXPECT_GT(motion.value(60), goal - 1e-4);
}

TEST(EverythingElseRingMotion, TheFinalReportFillsTheRingWithinHalfASecond) {
    auto motion = RingMotion::start(0.5, 0.6, 0);
    motion = motion.continuing(1.0, 1.0, 2.0);
    // Time 2.5 is half a second after the final report at 2.0. If the arc had crept to a base of
    // 0.52, the bound would be 0.5 + 0.98 * 0.48 = 0.9704.
    EXPECT_GE(motion.value(2.5), 0.5 + 0.98 * (1.0 - motion.base));
    EXPECT_LE(motion.value(100), 1.0);
    // With a final report the goal is exactly 1, without the creep margin taken off, so the ring
    // can close.
    EXPECT_EQ(motion.goal, 1.0);
}

}  // namespace
}  // namespace vantorel::everythingElse
