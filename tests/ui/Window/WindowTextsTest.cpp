/*
 * Checks the window's text and width helpers with plain values, without a window or a store. The
 * Trash sentence and the label's width are run through tables of cases, the label's spoken title
 * through single calls. The rules at stake are which input wins and what zero or negative numbers
 * give.
 */
#include <gtest/gtest.h>

#include "Views/Window/WindowTexts.h"

namespace vantorel::window {
namespace {

using Access = TrashStore::Access;
using SentenceKind = TrashSentence::Kind;

TEST(TrashSentence, ReadsTheTrashStoreState) {
    // The byte count matters only once the Trash is readable: 4'000 is ignored while measuring or
    // unreadable. Both 0 and -5 read as empty, and 1'500'000'000 reads as 1.5 GB, in decimal
    // units.
    const struct {
        Access access;
        qint64 bytes;
        SentenceKind kind;
        QString shown;
        QString spoken;
    } cases[] = {
        {Access::measuring, 4'000, SentenceKind::measuring, "in Trash", "Measuring the Trash"},
        {Access::unreadable, 4'000, SentenceKind::unavailable, "Trash size unavailable", "Trash size unavailable"},
        {Access::readable, 0, SentenceKind::empty, "Trash is empty", "Trash is empty"},
        {Access::readable, -5, SentenceKind::empty, "Trash is empty", "Trash is empty"},
        {Access::readable, 1'500'000'000, SentenceKind::size, "1.5 GB in Trash", "1.5 GB in Trash"},
    };
    for (const auto& c : cases) {
        const auto sentence = trashSentence(c.access, c.bytes);
        EXPECT_EQ(sentence.kind, c.kind) << c.bytes;
        // A size sentence is shown in two parts joined without a separator, so the space between
        // them must come from one of the parts.
        EXPECT_EQ(sentence.kind == SentenceKind::size ? sentence.sizeText + sentence.text : sentence.text, c.shown);
        EXPECT_EQ(sentence.spoken, c.spoken);
        // Only a known size shows a size.
        EXPECT_EQ(sentence.sizeText.isEmpty(), c.kind != SentenceKind::size);
    }
}

TEST(MorphingLabel, TakesTheFirstAndAnyWiderWidthAtOnceIgnoresZeroAndGlidesNarrower) {
    using MorphingLabel::WidthChange;
    // The expected pair is the new width and whether it is animated: 120 to 80 gives {80.0, true},
    // or {80.0, false} with reduced motion. An empty pair is expected for 0 and -3.
    const struct {
        std::optional<double> current;
        double reported;
        bool reduceMotion;
        WidthChange expected;
    } cases[] = {
        {std::nullopt, 80, false, {80.0, false}},  // first measurement: no animation
        {80.0, 120, false, {120.0, false}},        // wider: at once, so the new label is never clipped
        {120.0, 80, false, {80.0, true}},          // narrower: glides
        {120.0, 80, true, {80.0, false}},          // reduce motion: at once
        {80.0, 0, false, {}},                      // a zero width changes nothing
        {std::nullopt, 0, false, {}},
        {80.0, -3, false, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MorphingLabel::nextWidth(c.current, c.reported, c.reduceMotion), c.expected) << c.reported;
}

TEST(MorphingLabel, SpeaksTheSizeOrElseTheCount) {
    // A known size replaces the count: 2'000'000'000 bytes with 4 selected speaks only "2 GB".
    // With neither a size nor a count above zero, the title stands alone.
    EXPECT_EQ(MorphingLabel::accessibilityTitle("Uninstall", std::nullopt, 3), "Uninstall, 3 selected");
    EXPECT_EQ(MorphingLabel::accessibilityTitle("Remove", 2'000'000'000, 4), "Remove, 2 GB selected");
    EXPECT_EQ(MorphingLabel::accessibilityTitle("Clean Selected", std::nullopt, 0), "Clean Selected");
}

}  // namespace
}  // namespace vantorel::window
