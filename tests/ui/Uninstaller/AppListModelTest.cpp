#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <cctype>
#include <string>
#include <vector>

#include "Views/Uninstaller/AppListModel.h"

namespace vantorel::Uninstaller {
namespace {

// Rows named by single letters: "abc" is three rows a, b and c; an upper
// case letter is the same row with another value.
std::vector<AppListModel::Row> appListModelRows(const std::string& letters) {
    std::vector<AppListModel::Row> rows;
    for (const char letter : letters) {
        AppListModel::Row row;
        row.id = std::string(1, static_cast<char>(std::tolower(letter)));
        row.name = QString(QChar(letter));
        rows.push_back(row);
    }
    return rows;
}

std::string appListModelLetters(const AppListModel& model) {
    std::string letters;
    for (int k = 0; k < model.rowCount(); ++k)
        letters += model.data(model.index(k), AppListModel::NameRole).toString().toStdString();
    return letters;
}

// A new set of rows reaches the model as removals and insertions, run by
// run, whenever the rows it keeps keep their order. After every signal the
// rows the model answers must be those a view holds: the rows before, with
// each announced run taken out or put in.
TEST(AppListModelTest, NewRowsArriveRunByRunWithTheModelRightAfterEverySignal) {
    struct Case {
        std::string before;
        std::string after;
        bool resets;
        int changedRows;
    };
    const Case cases[] = {
        {"abcdefgh", "aceg", false, 0},     // separate runs out
        {"aceg", "abcdefgh", false, 0},     // separate runs in
        {"abcdefgh", "xbdyfhz", false, 0},  // both, at the front and the end
        {"abcd", "", false, 0},
        {"", "abcd", false, 0},
        {"abcd", "aBcD", false, 2},  // same rows, two values changed
        {"abcde", "aBdxe", false, 1},
        {"abc", "cba", true, 0},  // a new order resets
        {"abcd", "xdb", true, 0},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.before + " -> " + test.after);
        AppListModel model;
        model.apply(appListModelRows(test.before));
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        // What a view holds, kept by the signals alone.
        std::string viewed = appListModelLetters(model);
        int resets = 0;
        int changed = 0;
        QObject::connect(&model, &QAbstractItemModel::rowsAboutToBeRemoved,
                         [&](const QModelIndex&, int first, int last) {
                             EXPECT_EQ(appListModelLetters(model), viewed);
                             viewed.erase(static_cast<std::size_t>(first), static_cast<std::size_t>(last - first + 1));
                         });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved,
                         [&] { EXPECT_EQ(appListModelLetters(model), viewed); });
        QObject::connect(&model, &QAbstractItemModel::rowsAboutToBeInserted,
                         [&] { EXPECT_EQ(appListModelLetters(model), viewed); });
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, [&](const QModelIndex&, int first, int last) {
            const auto shown = appListModelLetters(model);
            viewed.insert(static_cast<std::size_t>(first),
                          shown.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(last - first + 1)));
            EXPECT_EQ(shown, viewed);
        });
        QObject::connect(&model, &QAbstractItemModel::modelReset, [&] {
            ++resets;
            viewed = appListModelLetters(model);
        });
        QObject::connect(&model, &QAbstractItemModel::dataChanged,
                         [&](const QModelIndex& first, const QModelIndex& last) {
                             changed += last.row() - first.row() + 1;
                             viewed = appListModelLetters(model);
                         });

        model.apply(appListModelRows(test.after));
        EXPECT_EQ(appListModelLetters(model), test.after);
        EXPECT_EQ(viewed, test.after);
        EXPECT_EQ(resets, test.resets ? 1 : 0);
        EXPECT_EQ(changed, test.changedRows);
        ASSERT_EQ(model.rows().size(), test.after.size());
        for (std::size_t k = 0; k < test.after.size(); ++k)
            EXPECT_EQ(model.rows()[k].id, std::string(1, static_cast<char>(std::tolower(test.after[k]))));
    }
}

}  // namespace
}  // namespace vantorel::Uninstaller
