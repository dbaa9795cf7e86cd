/*
 * Checks how a text is split into runs of figures and plain words, and which design, size and
 * weight each named text style has. Both parts work from tables: a row goes through the function
 * under test and SCOPED_TRACE adds the row's text or name to a failure. The table of styles must
 * match the catalog in length as well as in content.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Theme/Typography.h"

namespace vantorel::theme {

// GoogleTest finds this by argument-dependent lookup, so it has to stand in the namespace of
// FigureRun; in the unnamed namespace below it would not be found.
void PrintTo(const FigureRun& run, std::ostream* out) {
    *out << (run.isFigure ? "figure \"" : "plain \"") << run.text.toStdString() << '"';
}

namespace {

struct RunsCase {
    const char* text;
    std::vector<FigureRun> runs;
};

FigureRun plain(const char* text) {
    return {QString::fromUtf8(text), false};
}
FigureRun figure(const char* text) {
    return {QString::fromUtf8(text), true};
}

TEST(FigureRuns, SetNumbersWithTheirUnitsApartFromTheWords) {
    // A unit joins its number across at most one space, so "12.5 GB" is one run while "12 kB" is
    // split, as kB is not taken for a unit. A separator belongs to the number when a digit
    // follows: "1.2.3" is one figure, "1..2" gives three runs. Empty text gives one empty plain
    // run, not an empty list.
    const RunsCase cases[] = {
        {"Free 12.5 GB of 256 GB", {plain("Free "), figure("12.5 GB"), plain(" of "), figure("256 GB")}},
        {"1..2", {figure("1"), plain(".."), figure("2")}},
        {"1.2.3", {figure("1.2.3")}},
        {"45%", {figure("45%")}},
        {"45 %", {figure("45 %")}},
        {"1,234,567 files", {figure("1,234,567"), plain(" files")}},
        {"3 items", {figure("3"), plain(" items")}},
        {"version2", {plain("version"), figure("2")}},
        {"GB", {plain("GB")}},
        {"12 kB", {figure("12"), plain(" kB")}},
        {"12  GB", {figure("12"), plain("  GB")}},  // at most one space before the unit
        {"500 MB.", {figure("500 MB"), plain(".")}},
        {"8 B", {figure("8 B")}},
        {"no digits here", {plain("no digits here")}},
        {"", {plain("")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(figureRuns(QString::fromUtf8(c.text)), c.runs);
    }
}

TEST(FigureRuns, AcceptANonBreakingSpaceBeforeTheUnit) {
    const QString text = QStringLiteral("4\u00A0GB");
    EXPECT_EQ(figureRuns(text), (std::vector<FigureRun>{{text, true}}));
}

struct StyleCase {
    const char* name;
    FontDesign design;
    double size;
    QFont::Weight weight;
};

TEST(TextStyles, HoldTheSizesWeightsAndDesignsOfTheInterface) {
    const StyleCase cases[] = {
        {"display", FontDesign::rounded, 56, QFont::Bold},
        {"displaySmall", FontDesign::rounded, 36, QFont::Bold},
        {"title", FontDesign::standard, 26, QFont::DemiBold},
        {"pageTitle", FontDesign::standard, 20, QFont::DemiBold},
        {"sectionTitle", FontDesign::standard, 15, QFont::DemiBold},
        {"headline", FontDesign::standard, 14, QFont::DemiBold},
        {"body", FontDesign::standard, 13, QFont::Normal},
        {"rowTitle", FontDesign::standard, 13, QFont::Medium},
        {"callout", FontDesign::standard, 13, QFont::Normal},
        {"metadata", FontDesign::standard, 12, QFont::Normal},
        {"metadataEmphasis", FontDesign::standard, 12, QFont::Medium},
        {"micro", FontDesign::standard, 11, QFont::DemiBold},
        {"iconLabel", FontDesign::standard, 8, QFont::DemiBold},
    };
    // The loop looks up just the names in the table, so a style added to the catalog would go
    // unnoticed without this count.
    ASSERT_EQ(textStyles().size(), std::size(cases));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto style = textStyle(c.name);
        ASSERT_TRUE(style);
        EXPECT_EQ(*style, (TextStyle{c.design, c.size, c.weight}));
        // The qualification is needed: the variable's own name is already in scope here and hides
        // the function font.
        const QFont font = theme::font(*style);
        EXPECT_EQ(font.pixelSize(), int(c.size));
        EXPECT_EQ(font.weight(), c.weight);
    }
    EXPECT_FALSE(textStyle("caption"));
}

TEST(TextStyles, VariantsChangeOnlyWhatTheyName) {
    const TextStyle body = *textStyle("sectionTitle");
    // The variants return changed copies. The next lines still expect DemiBold, which shows that
    // asking for Normal left the source style alone.
    EXPECT_EQ(body.withWeight(QFont::Normal), (TextStyle{FontDesign::standard, 15, QFont::Normal}));
    EXPECT_EQ(body.monospaced(), (TextStyle{FontDesign::monospaced, 15, QFont::DemiBold}));
    EXPECT_EQ(body.numbers(), (TextStyle{FontDesign::rounded, 15, QFont::DemiBold}));
    EXPECT_EQ(font(body.monospaced()).family(), fontFamily(FontDesign::monospaced));
}

TEST(TextStyles, IconTileCornersAreAQuarterAndABitOfTheSize) {
    // 7.28 is 28 times 0.26.
    EXPECT_DOUBLE_EQ(iconTileCornerRadius(28), 7.28);
    EXPECT_DOUBLE_EQ(iconTileCornerRadius(0), 0);
}

}  // namespace
}  // namespace vantorel::theme
