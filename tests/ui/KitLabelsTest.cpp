/*
 * Checks the wording and measuring rules behind the action labels in plain C++, then the QML
 * labels, filter chips and limited-access views built on the kit. The QML suites are aliases of
 * one fixture, so each test has its own engine. Tests that read colours or widths after a change
 * turn motion off first, as an animation would leave them with values in between. One test keeps
 * motion on deliberately, to catch trouble that appears only while the label animates. Inner parts
 * are found by object name, so renaming one in QML breaks these tests.
 */
#include <gtest/gtest.h>

#include <QColor>
#include <QQmlEngine>
#include <QQmlError>
#include <QQmlProperty>
#include <QQuickItem>

#include "Theme/Palette.h"
#include "Views/Kit/ActionLabels.h"
#include "Views/Kit/ControlVariants.h"
#include "Views/Kit/LimitedAccess.h"
#include "support/QmlHarness.h"
#include "ui/KitFixtures.h"

namespace vantorel {
namespace {

using fixtures::AppearanceOverride;
using fixtures::child;
using fixtures::QmlHarness;

using AnimatedDeleteActionLabel = fixtures::KitTest;
using CleaningButtonLabel = fixtures::KitTest;
using FilterChip = fixtures::KitTest;
using LimitedAccessViews = fixtures::KitTest;

// The text ends in three separate full stops; the single ellipsis character would not compare
// equal.
TEST(ScanQueueLabels, QueuedEndsWithThreeFullStops) {
    EXPECT_EQ(kit::ScanQueueLabels::queued(), "Up next...");
}

// With nothing selected the plain title is read, even if a size is given. With a selection the
// size wins over the count, and the count is used only when no size is known. A size of 0 counts
// as known, so it reads "0 bytes" and not "1 selected". Units are decimal: 1,200,000,000 bytes are
// 1.2 GB.
TEST(ActionLabelText, DeleteLabelIsReadWithTheSelectedSizeOrCount) {
    struct Case {
        int count;
        std::optional<int64_t> bytes;
        const char* expected;
    };
    const Case cases[] = {
        {0, std::nullopt, "Clean"},
        {0, 1'200'000'000, "Clean"},
        {3, std::nullopt, "Clean Selected, 3 selected"},
        {3, 1'200'000'000, "Clean Selected, 1.2 GB selected"},
        {1, 0, "Clean Selected, 0 bytes selected"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(kit::ActionLabelText::deleteAccessibilityTitle("Clean", "Clean Selected", c.count, c.bytes),
                  c.expected);
    }
}

// Only widths above 0 are accepted. Half a point passes, so the limit is strict but has no minimum
// size.
TEST(ActionLabelText, AMeasuredWidthOfZeroIsIgnored) {
    EXPECT_FALSE(kit::ActionLabelText::acceptsMeasuredWidth(0));
    EXPECT_FALSE(kit::ActionLabelText::acceptsMeasuredWidth(-3));
    EXPECT_TRUE(kit::ActionLabelText::acceptsMeasuredWidth(0.5));
}

// Builds the label that the tests below share. Here a negative size stands for an unknown one,
// where the C++ function takes an empty optional. The size is a double because a QML int has 32
// bits and could not hold 5e9. The caller owns the result and must release it before the harness.
std::unique_ptr<QObject> deleteLabel(QmlHarness& harness, int count, double bytes) {
    return harness.createType(QStringLiteral("AnimatedDeleteActionLabel"),
                              {{QStringLiteral("inactiveTitle"), QStringLiteral("Clean")},
                               {QStringLiteral("activeTitle"), QStringLiteral("Clean Selected")},
                               {QStringLiteral("systemImage"), QStringLiteral("trash")},
                               {QStringLiteral("selectedCount"), count},
                               {QStringLiteral("selectedBytes"), bytes}});
}

// The suffix needs both a selection and a known size. 5000 bytes with nothing selected show none,
// and two items with a size of -1 switch to the active title but still show none.
TEST_F(AnimatedDeleteActionLabel, ShowsTheSizeSuffixOnlyForAKnownSelectedSize) {
    AppearanceOverride still(QStringLiteral("light"), /*reduceMotion=*/true);
    struct Case {
        int count;
        double bytes;
        bool suffix;
        const char* title;
    };
    const Case cases[] = {
        {0, 5000, false, "Clean"}, {2, -1, false, "Clean Selected"}, {2, 5000, true, "Clean Selected"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        auto label = deleteLabel(harness, c.count, c.bytes);
        ASSERT_TRUE(label);
        EXPECT_EQ(label->property("shownTitle").toString(), QString::fromLatin1(c.title));
        EXPECT_EQ(child(label.get(), "suffix")->property("visible").toBool(), c.suffix);
    }
}

TEST_F(AnimatedDeleteActionLabel, TextAreaFollowsTheMeasuredWidthOfItsText) {
    AppearanceOverride still(QStringLiteral("light"), /*reduceMotion=*/true);
    auto label = deleteLabel(harness, 0, -1);
    ASSERT_TRUE(label);
    // Lets the text be measured and laid out before its width is read.
    QmlHarness::process();
    auto* area = child(label.get(), "textArea");
    const double inactiveWidth = area->property("width").toDouble();
    EXPECT_GT(inactiveWidth, 0);
    label->setProperty("selectedCount", 3);
    label->setProperty("selectedBytes", 1.2e9);
    QmlHarness::process();
    // The margin of 20 makes sure that real text was added, and that the difference is more than
    // rounding.
    EXPECT_GT(area->property("width").toDouble(), inactiveWidth + 20) << "widened for the active title and size";
    EXPECT_EQ(fixtures::attached(label.get(), "Accessible.name").toString(),
              QStringLiteral("Clean Selected, 1.2 GB selected"));
}

// Inside a button, as the bulk buttons use it, with motion on: the label
// opens at its text's width and follows a new selection without a single
// QML warning (a binding loop once fired on every creation).
TEST_F(AnimatedDeleteActionLabel, OpensAtItsTextWidthInsideAButtonWithoutAQmlWarning) {
    // Motion stays on, since the width is animated only then and a loop in its bindings could show
    // up while it runs.
    AppearanceOverride moving(QStringLiteral("light"), /*reduceMotion=*/false);
    QStringList warnings;
    // Connected before the button is created, so that warnings raised during creation are
    // collected too.
    QObject::connect(&harness.engine(), &QQmlEngine::warnings, [&](const QList<QQmlError>& errors) {
        for (const auto& error : errors) warnings << error.toString();
    });
    // The label is reachable only by its id inside this document, so the aliases let the test set
    // its selection from the button. Both titles are the same, which leaves the size suffix as the
    // only text that changes.
    auto button = harness.create(QStringLiteral(R"(import QtQuick
import Vantorel
AppButton {
    id: button
    text: "Keep Only in iCloud"
    property alias selectedCount: label.selectedCount
    property alias selectedBytes: label.selectedBytes
    contentItem: AnimatedDeleteActionLabel {
        id: label
        inactiveTitle: "Keep Only in iCloud"
        activeTitle: "Keep Only in iCloud"
        systemImage: "icloud"
        color: button.foregroundColor
        font: button.font
    }
})"));
    ASSERT_TRUE(button);
    auto* area = child(button.get(), "textArea");
    ASSERT_TRUE(area);
    // Read before the event loop has run, so the width must be there from creation and not arrive
    // with a later measurement.
    EXPECT_GT(area->property("implicitWidth").toDouble(), 0) << "no spring out of nothing on creation";
    button->setProperty("selectedCount", 2);
    button->setProperty("selectedBytes", 5e9);
    // Long enough for the width to move to the new selection, so warnings from the animation are
    // also in the list checked below.
    QmlHarness::process(700);
    EXPECT_GT(area->property("width").toDouble(), 0);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
}

// The broom shows exactly while cleaning. The symbol shows only when one is named and no cleaning
// runs, so the two are never visible together, and a label without a symbol shows neither at rest.
TEST_F(CleaningButtonLabel, SweepsInPlaceOfItsSymbolWhileCleaning) {
    struct Case {
        const char* systemImage;
        bool isCleaning;
        bool broom;
        bool symbol;
    };
    const Case cases[] = {{"", false, false, false},
                          {"", true, true, false},
                          {"trash", false, false, true},
                          {"trash", true, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.systemImage << " " << c.isCleaning);
        auto label = harness.createType(QStringLiteral("CleaningButtonLabel"),
                                        {{QStringLiteral("title"), QStringLiteral("Clean")},
                                         {QStringLiteral("systemImage"), QString::fromLatin1(c.systemImage)},
                                         {QStringLiteral("isCleaning"), c.isCleaning}});
        ASSERT_TRUE(label);
        EXPECT_EQ(child(label.get(), "broom")->property("visible").toBool(), c.broom);
        EXPECT_EQ(child(label.get(), "symbol")->property("visible").toBool(), c.symbol);
        // Holds in all four cases, so the broom keeps its width of 25 even while hidden.
        EXPECT_DOUBLE_EQ(child(label.get(), "broom")->property("width").toDouble(), 25);
    }
}

// The palette lookup is dereferenced unchecked, so the name must exist in the palette.
QColor palette(const char* name, theme::ColorScheme scheme = theme::ColorScheme::light) {
    return theme::resolve(*theme::paletteColor(name), scheme);
}

TEST_F(FilterChip, ASelectedSafeTabTakesTheSafeColoursAtTheSameWidth) {
    AppearanceOverride still(QStringLiteral("light"), /*reduceMotion=*/true);
    auto chip =
        harness.createType(QStringLiteral("FilterChip"), {{QStringLiteral("style"), int(kit::FilterChipStyle::Tab)},
                                                          {QStringLiteral("label"), QStringLiteral("Safe to Clean")},
                                                          {QStringLiteral("tier"), int(kit::FilterChipTier::Safe)},
                                                          {QStringLiteral("count"), 12}});
    ASSERT_TRUE(chip);
    // Taken before the selection, to be compared with the width afterwards.
    const double width = chip->property("width").toDouble();
    EXPECT_EQ(chip->property("color").value<QColor>(), palette("fillSecondary"));
    EXPECT_EQ(chip->property("foregroundColor").value<QColor>(), palette("textSecondary"));
    EXPECT_EQ(chip->property("countColor").value<QColor>(), palette("textTertiary"));

    chip->setProperty("isSelected", true);
    // Read straight after the change without running the event loop, which works because motion is
    // off.
    EXPECT_EQ(chip->property("color").value<QColor>(), palette("statusSafeFill"));
    EXPECT_EQ(chip->property("foregroundColor").value<QColor>(), palette("statusSafeText"));
    // Once selected, the count gives up its own tertiary colour and takes that of the title.
    EXPECT_EQ(child(chip.get(), "count")->property("color").value<QColor>(), palette("statusSafeText"));
    EXPECT_DOUBLE_EQ(chip->property("width").toDouble(), width) << "the heavier title's width is reserved";
    EXPECT_TRUE(fixtures::attached(chip.get(), "Accessible.checked").toBool());
}

// Tier, selection and count are all set here, and each would change a tab chip. A dropdown chip
// keeps its neutral fill, hides the count and shows a chevron.
TEST_F(FilterChip, ADropdownChipNeverTakesTierColoursOrACount) {
    AppearanceOverride still(QStringLiteral("dark"), /*reduceMotion=*/true);
    auto chip = harness.createType(QStringLiteral("FilterChip"),
                                   {{QStringLiteral("style"), int(kit::FilterChipStyle::Dropdown)},
                                    {QStringLiteral("label"), QStringLiteral("Over 500 MB")},
                                    {QStringLiteral("tier"), int(kit::FilterChipTier::CheckFirst)},
                                    {QStringLiteral("isSelected"), true},
                                    {QStringLiteral("count"), 4}});
    ASSERT_TRUE(chip);
    EXPECT_EQ(chip->property("color").value<QColor>(), palette("fillSecondary", theme::ColorScheme::dark));
    EXPECT_FALSE(child(chip.get(), "count")->property("visible").toBool());
    EXPECT_TRUE(child(chip.get(), "chevron")->property("visible").toBool());
}

// A count of -1 means none was given and hides the number, while 0 is a real count and is shown.
// An empty label or symbol name hides that part.
TEST_F(FilterChip, ShowsOnlyThePartsItIsGiven) {
    struct Case {
        const char* label;
        const char* symbol;
        int count;
        bool labelShown, symbolShown, countShown;
    };
    const Case cases[] = {{"", "folder.fill", -1, false, true, false},
                          {"All", "", -1, true, false, false},
                          {"All", "", 0, true, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto chip = harness.createType(QStringLiteral("FilterChip"),
                                       {{QStringLiteral("label"), QString::fromLatin1(c.label)},
                                        {QStringLiteral("leadingSystemImage"), QString::fromLatin1(c.symbol)},
                                        {QStringLiteral("count"), c.count}});
        ASSERT_TRUE(chip);
        EXPECT_EQ(child(chip.get(), "label")->property("visible").toBool(), c.labelShown);
        EXPECT_EQ(child(chip.get(), "leadingSymbol")->property("visible").toBool(), c.symbolShown);
        EXPECT_EQ(child(chip.get(), "count")->property("visible").toBool(), c.countShown);
        EXPECT_FALSE(child(chip.get(), "chevron")->property("visible").toBool());
    }
}

// The central store's one flag these views touch.
constexpr auto kStore = R"(QtObject { id: fakeStore; property bool isLookDeeperPresented: false })";

// Each view gets a store that has nothing but the flag, so a control passes only by setting that
// flag.
TEST_F(LimitedAccessViews, EveryLookDeeperControlAsksForTheSameSheet) {
    const char* views[] = {"LockedFeatureView { store: fakeStore; feature: LockedFeature.Uninstaller }",
                           "LookDeeperHeaderButton { store: fakeStore }", "LimitedScanNotice { store: fakeStore }"};
    for (const char* view : views) {
        SCOPED_TRACE(view);
        // Store and view are pasted into one document so that the view can find the store by its
        // id. An item held in a property has no visual parent, so it is given one on completion.
        auto root = harness.create(QStringLiteral(R"(import QtQuick
import Vantorel
Item {
    width: 900; height: 600
    property QtObject store: %1
    property Item view: %2
    Component.onCompleted: view.parent = this
})")
                                       .arg(QString::fromLatin1(kStore), QString::fromLatin1(view)));
        ASSERT_TRUE(root);
        auto* store = root->property("store").value<QObject*>();
        auto* item = root->property("view").value<QObject*>();
        QObject* button = child(item, "lookDeeper");
        // The search covers only descendants, so a view that is itself the button is not found and
        // is used directly.
        if (!button) button = item;
        // Pressed twice, because the control must set the flag to true and not toggle it: a toggle
        // would pass the first round and fail the second.
        for (int press = 0; press < 2; ++press) {
            QMetaObject::invokeMethod(button, "clicked");
            EXPECT_TRUE(store->property("isLookDeeperPresented").toBool());
        }
    }
}

// The text block is as wide as the page less 48, but at most 440. At 1200 it stops at 440 and
// starts at x 380, which leaves 380 on either side. At 300 it becomes 252.
TEST_F(LimitedAccessViews, TheLockedPageKeepsItsTextWithin440PointsAndCentred) {
    auto root = harness.create(QStringLiteral(R"(import QtQuick
import Vantorel
LockedFeatureView { width: 1200; height: 800; store: QtObject { property bool isLookDeeperPresented } })"));
    ASSERT_TRUE(root);
    auto* block = qobject_cast<QQuickItem*>(child(root.get(), "block"));
    ASSERT_TRUE(block);
    EXPECT_DOUBLE_EQ(block->width(), 440);
    EXPECT_DOUBLE_EQ(block->x(), (1200 - 440) / 2.0);
    // No feature is set, so this is the title for the view's default one.
    EXPECT_EQ(child(root.get(), "title")->property("text").toString(),
              QStringLiteral("Large Files needs a look inside your folders"));
    root->setProperty("width", 300);
    EXPECT_DOUBLE_EQ(block->width(), 300 - 48) << "narrow windows keep the padding";
}

}  // namespace
}  // namespace vantorel
