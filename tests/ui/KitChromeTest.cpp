/*
 * Creates a page header, a brand mark and a select-all row from QML and checks their geometry,
 * visibility and accessibility through properties and object names. The three suite names are
 * aliases of one fixture, so each test runs with its own harness and engine. Some expectations
 * compare instances with one another, others check fixed insets in absolute numbers. Each test
 * asserts that creation worked before it reads from the result.
 */
#include <gtest/gtest.h>

#include <QQmlProperty>
#include <QQuickItem>

#include "support/QmlHarness.h"
#include "ui/KitFixtures.h"

namespace vantorel {
namespace {

using fixtures::AppearanceOverride;
using fixtures::child;
using fixtures::QmlHarness;

using AppSectionPageHeader = fixtures::KitTest;
using AppBrandMark = fixtures::KitTest;
using ScanTabSelectAllRow = fixtures::KitTest;

// Reads through the meta-object, so it takes the plain QObject handles that creation returns. An
// object without a height property gives 0, not an error.
double heightOf(QObject* object) {
    return object->property("height").toDouble();
}

TEST_F(AppSectionPageHeader, AnEmptySubtitleDrawsNoLineAndAnEmptyTailNoTail) {
    auto bare = harness.createType(QStringLiteral("AppSectionPageHeader"),
                                   {{QStringLiteral("title"), QStringLiteral("App Caches")}});
    auto empty = harness.createType(
        QStringLiteral("AppSectionPageHeader"),
        {{QStringLiteral("title"), QStringLiteral("App Caches")}, {QStringLiteral("subtitle"), QStringLiteral("")}});
    // The tail is passed but empty, so this header must grow by the subtitle line alone.
    auto full = harness.createType(QStringLiteral("AppSectionPageHeader"),
                                   {{QStringLiteral("title"), QStringLiteral("App Caches")},
                                    {QStringLiteral("subtitle"), QStringLiteral("12 GB")},
                                    {QStringLiteral("subtitleTail"), QStringLiteral("")}});
    ASSERT_TRUE(bare && empty && full);
    EXPECT_FALSE(child(empty.get(), "subtitleLine")->property("visible").toBool());
    // Equal heights prove that an empty subtitle also takes up no space, which the visible flag
    // alone would not show.
    EXPECT_DOUBLE_EQ(heightOf(empty.get()), heightOf(bare.get()));
    EXPECT_GT(heightOf(full.get()), heightOf(bare.get()));
    EXPECT_TRUE(child(full.get(), "subtitleLine")->property("visible").toBool());
    EXPECT_FALSE(child(full.get(), "subtitleTail")->property("visible").toBool());
    // An item's x is relative to its parent, so the inset is read from the column around the
    // title.
    EXPECT_DOUBLE_EQ(child(full.get(), "title")->parent()->property("x").toDouble(), 24) << "the title column's inset";
}

TEST_F(AppSectionPageHeader, SubtitleFiguresRollUnlessMotionIsReduced) {
    AppearanceOverride motion(QStringLiteral("light"));
    auto header = harness.createType(QStringLiteral("AppSectionPageHeader"),
                                     {{QStringLiteral("title"), QStringLiteral("App Caches")},
                                      {QStringLiteral("subtitle"), QStringLiteral("12 GB")}});
    ASSERT_TRUE(header);
    auto* subtitle = child(header.get(), "subtitle");
    header->setProperty("subtitle", QStringLiteral("15 GB"));
    EXPECT_EQ(subtitle->property("text").toString(), QStringLiteral("12 GB")) << "the old figures fade out first";
    // Gives the roll time to finish, since until then the label may still show the old figures.
    QmlHarness::process(600);
    EXPECT_EQ(subtitle->property("text").toString(), QStringLiteral("15 GB"));

    // This override nests in the first one. They are destroyed in reverse order, so this one puts
    // back the first one's values and the first then restores the original settings.
    AppearanceOverride still(QStringLiteral("light"), /*reduceMotion=*/true);
    header->setProperty("subtitle", QStringLiteral("18 GB"));
    EXPECT_EQ(subtitle->property("text").toString(), QStringLiteral("18 GB"));
}

TEST_F(AppBrandMark, ReadsAsOneElementNamedBrisklet) {
    auto mark = harness.createType(QStringLiteral("AppBrandMark"));
    ASSERT_TRUE(mark);
    EXPECT_EQ(fixtures::attached(mark.get(), "Accessible.name").toString(), QStringLiteral("Brisklet"));
    EXPECT_DOUBLE_EQ(child(mark.get(), "brandIcon")->property("width").toDouble(), 30);
    EXPECT_TRUE(fixtures::attached(child(mark.get(), "brandIcon"), "Accessible.ignored").toBool());
}

TEST_F(ScanTabSelectAllRow, InsetsItsControlsLikeTheHeaderTitleAndLeavesRoomBeforeTheList) {
    // The child has only an implicit size, so the row has to derive its height from its content.
    auto row = harness.create(QStringLiteral(R"(import QtQuick
import Vantorel
ScanTabSelectAllRow { width: 500
    Rectangle { implicitWidth: 120; implicitHeight: 20 } })"));
    ASSERT_TRUE(row);
    auto* content = child(row.get(), "selectAllRowContent");
    EXPECT_DOUBLE_EQ(content->property("x").toDouble(), 24);
    EXPECT_DOUBLE_EQ(content->property("y").toDouble(), 8);
    // 8 above the content, 20 for the child and 12 below it make 40.
    EXPECT_DOUBLE_EQ(heightOf(row.get()), 8 + 20 + 12);
}

}  // namespace
}  // namespace vantorel
