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

// What a view of `model` sees while `change` runs: the rows it holds, kept
// by the signals alone and checked against the model after every signal,
// and how many resets and changed rows it was told of.
struct AppListModelViewed {
    std::string letters;
    int resets = 0;
    int changedRows = 0;
};

template <typename Change>
AppListModelViewed appListModelWatched(AppListModel& model, const Change& change) {
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    AppListModelViewed seen{appListModelLetters(model)};
    auto& viewed = seen.letters;
    std::vector<QMetaObject::Connection> watched{
        QObject::connect(&model, &QAbstractItemModel::rowsAboutToBeRemoved,
                         [&](const QModelIndex&, int first, int last) {
                             EXPECT_EQ(appListModelLetters(model), viewed);
                             viewed.erase(static_cast<std::size_t>(first), static_cast<std::size_t>(last - first + 1));
                         }),
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved,
                         [&] { EXPECT_EQ(appListModelLetters(model), viewed); }),
        QObject::connect(&model, &QAbstractItemModel::rowsAboutToBeInserted,
                         [&] { EXPECT_EQ(appListModelLetters(model), viewed); }),
        QObject::connect(&model, &QAbstractItemModel::rowsInserted,
                         [&](const QModelIndex&, int first, int last) {
                             const auto shown = appListModelLetters(model);
                             viewed.insert(static_cast<std::size_t>(first),
                                           shown.substr(static_cast<std::size_t>(first),
                                                        static_cast<std::size_t>(last - first + 1)));
                             EXPECT_EQ(shown, viewed);
                         }),
        QObject::connect(&model, &QAbstractItemModel::modelReset,
                         [&] {
                             ++seen.resets;
                             viewed = appListModelLetters(model);
                         }),
        QObject::connect(&model, &QAbstractItemModel::dataChanged,
                         [&](const QModelIndex& first, const QModelIndex& last) {
                             seen.changedRows += last.row() - first.row() + 1;
                             viewed = appListModelLetters(model);
                         }),
    };
    change();
    for (const auto& connection : watched) QObject::disconnect(connection);
    return seen;
}

struct AppListModelCase {
    std::string before;
    std::string after;
    bool resets;
    int changedRows;
};
const AppListModelCase appListModelCases[] = {
    {"abcdefgh", "aceg", false, 0},     // separate runs out
    {"aceg", "abcdefgh", false, 0},     // separate runs in
    {"abcdefgh", "xbdyfhz", false, 0},  // both, at the front and the end
    {"abcd", "", false, 0},
    {"", "abcd", false, 0},
    {"abcd", "aBcD", false, 2},  // same rows, two values changed
    {"abcde", "aBdxe", false, 1},
    {"abc", "cba", true, 0},  // a new order resets
    {"abcd", "xdb", true, 0},
    {"abc", "cxBya", true, 0},    // a new order that also grows
    {"abcdefg", "fxb", true, 0},  // and one that shrinks
};

void expectAppListModelRows(const AppListModel& model, const std::string& letters) {
    EXPECT_EQ(appListModelLetters(model), letters);
    ASSERT_EQ(model.rows().size(), letters.size());
    for (std::size_t k = 0; k < letters.size(); ++k)
        EXPECT_EQ(model.rows()[k].id, std::string(1, static_cast<char>(std::tolower(letters[k]))));
}

// A new set of rows reaches the model as removals and insertions, run by
// run, whenever the rows it keeps keep their order. After every signal the
// rows the model answers must be those a view holds: the rows before, with
// each announced run taken out or put in.
TEST(AppListModelTest, NewRowsArriveRunByRunWithTheModelRightAfterEverySignal) {
    for (const auto& test : appListModelCases) {
        SCOPED_TRACE(test.before + " -> " + test.after);
        AppListModel model;
        model.apply(appListModelRows(test.before));
        const auto seen = appListModelWatched(model, [&] { model.apply(appListModelRows(test.after)); });
        EXPECT_EQ(seen.letters, test.after);
        EXPECT_EQ(seen.resets, test.resets ? 1 : 0);
        EXPECT_EQ(seen.changedRows, test.changedRows);
        expectAppListModelRows(model, test.after);
    }
}

// Rows given by key move the same way, and only the rows put in are made:
// a kept row is made again, and its change told, only when its values may
// differ; else it stays as it was, also when a new order moves it.
TEST(AppListModelTest, RowsByKeyMakeOnlyTheRowsPutInUnlessKeptRowsMayDiffer) {
    const auto keysOf = [](const std::string& letters) {
        std::vector<std::size_t> keys;
        for (const char letter : letters) keys.push_back(static_cast<std::size_t>(std::tolower(letter) - 'a'));
        return keys;
    };
    for (const bool keptMayDiffer : {true, false})
        for (const auto& test : appListModelCases) {
            SCOPED_TRACE(test.before + " -> " + test.after + (keptMayDiffer ? " (kept may differ)" : ""));
            AppListModel model;
            const auto applyKeyed = [&](const std::string& letters) {
                const auto rows = appListModelRows(letters);
                std::string made;
                model.apply(
                    keysOf(letters),
                    [&](std::size_t k) {
                        made += letters[k];
                        return rows[k];
                    },
                    keptMayDiffer);
                return made;
            };
            EXPECT_EQ(applyKeyed(test.before), test.before) << "the first rows by key are all made";
            std::string made;
            const auto seen = appListModelWatched(model, [&] { made = applyKeyed(test.after); });
            EXPECT_EQ(seen.resets, test.resets ? 1 : 0);
            if (keptMayDiffer) {
                EXPECT_EQ(seen.letters, test.after);
                EXPECT_EQ(seen.changedRows, test.changedRows);
                expectAppListModelRows(model, test.after);
                continue;
            }
            // The kept rows keep their old values; only the new ones were made.
            std::string expected;
            std::string putIn;
            for (const char letter : test.after) {
                const auto kept = test.before.find(static_cast<char>(std::tolower(letter)));
                expected += kept == std::string::npos ? letter : test.before[kept];
                if (kept == std::string::npos) putIn += letter;
            }
            EXPECT_EQ(made, putIn);
            EXPECT_EQ(seen.letters, expected);
            EXPECT_EQ(seen.changedRows, 0);
            expectAppListModelRows(model, expected);
        }
}

}  // namespace
}  // namespace vantorel::Uninstaller
