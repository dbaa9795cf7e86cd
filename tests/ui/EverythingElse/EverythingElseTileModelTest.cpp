/*
 * Feeds EverythingElseTileModel a series of layouts and marks, and counts the signals it sends to
 * keep a view in step. In the first test each layout is applied on top of the one before, so the
 * steps build on each other and their order matters. Both tests attach a QAbstractItemModelTester
 * in fatal mode, which ends the run as soon as the model breaks Qt's rules for models.
 */
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include "Views/EverythingElse/EverythingElseTileModel.h"

namespace vantorel::everythingElse {
namespace {

// Two rows made from the same arguments are equal in every field set here, so a repeated one must
// send no change. Only x is left to vary.
TileRow tileModelRow(const char* id, double x = 0) {
    TileRow row;
    row.id = QString::fromLatin1(id);
    row.title = row.id;
    row.sizeText = QStringLiteral("1 GB");
    row.groupName = QStringLiteral("Documents");
    row.x = x;
    row.width = 10;
    row.height = 10;
    return row;
}

// Reads the ids through data() and the role, as a view would, so the order checked is the one a
// view sees.
QStringList tileModelIDs(const EverythingElseTileModel& model) {
    QStringList ids;
    for (int i = 0; i < model.rowCount(); ++i)
        ids << model.data(model.index(i), EverythingElseTileModel::IdRole).toString();
    return ids;
}

TEST(EverythingElseTileList, NewLayoutsInsertRemoveMoveAndChangeRowsByIDNeverResetting) {
    EverythingElseTileModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy insertions(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removals(&model, &QAbstractItemModel::rowsRemoved);
    // Rows side by side that come or go together do so in one run.
    struct Step {
        std::vector<TileRow> rows;
        QStringList ids;
        // The three numbers count signals, not rows: going from e to x, e, y, z takes two
        // insertions, one for x and one for y and z together.
        int changed;
        int inserted;
        int removed;
    };
    // In the second step c keeps its row but its x goes from 0 to 5, which is the one change. In
    // the third c and a swap by a move, which counts as neither insertion nor removal.
    const Step steps[] = {
        {{tileModelRow("a"), tileModelRow("b"), tileModelRow("c")}, {"a", "b", "c"}, 0, 1, 0},
        {{tileModelRow("a"), tileModelRow("c", 5)}, {"a", "c"}, 1, 0, 1},
        {{tileModelRow("c", 5), tileModelRow("a"), tileModelRow("d")}, {"c", "a", "d"}, 0, 1, 0},
        {{tileModelRow("c", 5), tileModelRow("a"), tileModelRow("d")}, {"c", "a", "d"}, 0, 0, 0},
        {{tileModelRow("e")}, {"e"}, 0, 1, 1},
        {{tileModelRow("x"), tileModelRow("e"), tileModelRow("y"), tileModelRow("z")}, {"x", "e", "y", "z"}, 0, 2, 0},
        {{tileModelRow("e"), tileModelRow("z")}, {"e", "z"}, 0, 0, 2},
        {{tileModelRow("z"), tileModelRow("w"), tileModelRow("v"), tileModelRow("e")}, {"z", "w", "v", "e"}, 0, 1, 0},
        // An id named twice keeps its row once; the second is a new row.
        {{tileModelRow("e"), tileModelRow("z"), tileModelRow("e")}, {"e", "z", "e"}, 0, 1, 1},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.ids.join(QLatin1Char(' ')).toStdString());
        // These spies gather across steps and are emptied for each one; resets keeps its count, as
        // it must be zero over the whole test.
        changes.clear();
        insertions.clear();
        removals.clear();
        model.apply(step.rows);
        EXPECT_EQ(tileModelIDs(model), step.ids);
        EXPECT_EQ(changes.size(), step.changed);
        EXPECT_EQ(insertions.size(), step.inserted);
        EXPECT_EQ(removals.size(), step.removed);
    }
    EXPECT_EQ(resets.size(), 0);
}

TEST(EverythingElseTileList, HoverAndOpenChangeOneRowEach) {
    EverythingElseTileModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.apply({tileModelRow("a"), tileModelRow("b"), tileModelRow("c")});
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    // The first argument names the highlighted row, the second the open one.
    model.mark(std::string("b"), std::nullopt);
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes.front().at(0).toModelIndex().row(), 1);
    model.mark(std::string("c"), std::string("b"));
    // The spy was not cleared, so this is one signal from the first call plus two from the second.
    EXPECT_EQ(changes.size(), 3) << "b turns from highlighted to open; c becomes highlighted";
    EXPECT_TRUE(model.data(model.index(1), EverythingElseTileModel::IsOpenRole).toBool());
    EXPECT_TRUE(model.data(model.index(2), EverythingElseTileModel::IsHighlightedRole).toBool());
    EXPECT_EQ(model.data(model.index(0), EverythingElseTileModel::AccessibleNameRole).toString(), "a, 1 GB, Documents");
}

}  // namespace
}  // namespace vantorel::everythingElse
