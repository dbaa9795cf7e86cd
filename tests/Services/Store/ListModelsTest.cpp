/*
 * Checks that the store's list models tell views which rows arrive, leave or change, and reset
 * when kept rows lose their order or the rows are exchanged. A table of steps runs over the lists
 * that cases() names; NoteModel exercises the shared RowListModel directly, through setRows(),
 * which compares, and applyChanges(), which is told the positions. Two random tests follow the
 * large-file model, one by replaying its signals into a copy, the other by matching its signal log
 * against a comparing model. Where a QAbstractItemModelTester is attached, it is there before the
 * first rows, and an inconsistent signal ends the process.
 */
#include "StoreFixture.h"

#include <QAbstractItemModelTester>
#include <functional>
#include <random>
#include <set>

#include "Services/Store/ListRows.h"

namespace vantorel {
namespace {

// A row of the hand-made model below.
struct Note {
    // Names the row across publications: the same id with another text is a changed row, another
    // id is a different row.
    std::string id;
    std::string text;
    bool operator==(const Note&) const = default;
};

}  // namespace

// Stands before NoteModel because a specialisation has to be declared before the first use that
// would instantiate the template.
template <>
std::string rowID(const Note& row) {
    return row.id;
}

namespace testing {
namespace {

// A model whose change notices the test writes itself, to show that a
// wrong one stops the model tester.
class NoteModel final : public RowListModel<Note> {
public:
    using RowListModel::RowListModel;
    QHash<int, QByteArray> roleNames() const override { return {{RowIdRole, "rowId"}, {TitleRole, "title"}}; }
    // Goes through createIndex(), which does no range check, so a row past the end or a reversed
    // range can be announced; index() would give an invalid index for a row that does not exist.
    void announceChanged(int first, int last) { emit dataChanged(createIndex(first, 0), createIndex(last, 0)); }

protected:
    // An unknown role gives an invalid QVariant, Qt's sign for no data.
    QVariant field(const Note& row, int role) const override {
        if (role == RowIdRole) return QString::fromStdString(row.id);
        if (role == TitleRole) return QString::fromStdString(row.text);
        return {};
    }
};

// A row as the table gives it: a key that names it and the size it shows.
struct Given {
    // Becomes part of the row's name or path, so the same key in two steps is the same row.
    int key;
    int64_t size;
};
using Shown = std::vector<std::pair<std::string, qint64>>;

// One of the store's lists: how a test publishes rows and what their ids are.
struct ListCase {
    std::string name;
    // A pointer to the accessor rather than to a model, since the tests make a new store for each
    // case.
    StoreListModel* (KestroStore::*model)();
    std::function<void(KestroStore&, const std::vector<Given>&)> publish;
    // Builds the row again and asks rowID(), so the tests need not spell out how each list forms
    // its ids.
    std::function<std::string(const Given&)> idOf;
};

// Each step starts from the list the one before it left.
struct Step {
    const char* change;
    std::vector<Given> rows;
    int resets;
    // Compared with the number of dataChanged signals, which equals the rows here because no step
    // changes more than one.
    int changedRows;
};

// Arrivals alone or removals alone, even scattered, need no reset. A changed order does, as in 3,
// 1, 7 after 1, 3, 7, and so does a list that shares no row with the last. Emptying is a plain
// removal, and filling an empty list a plain arrival. In the last step 1, 2 and 3 keep their order
// while 2 goes from 20 to 22, and six rows arrive in four runs: 4, then 5 and 6, then 7, then 8
// and 9.
const Step steps[] = {
    {"fill an empty list", {{1, 10}, {2, 20}, {3, 30}, {4, 40}}, 0, 0},
    {"insert one row", {{1, 10}, {5, 50}, {2, 20}, {3, 30}, {4, 40}}, 0, 0},
    {"insert at both ends", {{6, 60}, {1, 10}, {5, 50}, {2, 20}, {3, 30}, {4, 40}, {7, 70}}, 0, 0},
    {"remove one row", {{6, 60}, {1, 10}, {2, 20}, {3, 30}, {4, 40}, {7, 70}}, 0, 0},
    {"remove rows apart", {{1, 10}, {3, 30}, {7, 70}}, 0, 0},
    {"change one row", {{1, 10}, {3, 33}, {7, 70}}, 0, 1},
    {"move a row", {{3, 33}, {1, 10}, {7, 70}}, 1, 0},
    {"replace the whole list", {{8, 80}, {9, 90}}, 1, 0},
    {"empty it", {}, 0, 0},
    {"fill it again", {{1, 10}, {2, 20}, {3, 30}}, 0, 0},
    {"insert runs between every row while a kept row changes",
     {{4, 40}, {1, 10}, {5, 50}, {6, 60}, {2, 22}, {7, 70}, {3, 30}, {8, 80}, {9, 90}},
     0,
     1},
};

class ListModels : public StoreTest {
protected:
    // A case for the list whose rows `make` builds, published through `set`.
    template <typename Row, typename List>
    static ListCase listCase(std::string name, StoreListModel* (KestroStore::*model)(), void (KestroStore::*set)(List),
                             std::function<Row(const Given&)> make) {
        // Row is named by the caller and List is deduced from the setter, so setters that take
        // their rows in different forms fit one helper. The lambdas copy what they capture, as the
        // returned case outlives this call.
        return {std::move(name), model,
                [set, make](KestroStore& store, const std::vector<Given>& given) {
                    std::vector<Row> rows;
                    for (const auto& row : given) rows.push_back(make(row));
                    (store.*set)(List(std::move(rows)));
                },
                [make](const Given& row) { return rowID(make(row)); }};
    }

    // An entry added here runs through the whole step table and through the role checks.
    std::vector<ListCase> cases() const {
        // Puts the key into the file name: key 3 with the prefix cache gives /tmp/lists/cache3.
        const auto at = [](const char* prefix, const Given& row) {
            return std::filesystem::path("/tmp/lists") / (prefix + std::to_string(row.key));
        };
        return {
            listCase<CacheItem>("cache items", &KestroStore::cacheItemModel, &KestroStore::setCacheItems,
                                [this, at](const Given& row) {
                                    return cacheItem("cache" + std::to_string(row.key), {at("cache", row)}, row.size);
                                }),
            listCase<DevTool>("developer tools", &KestroStore::devToolModel, &KestroStore::setDevTools,
                              [this, at](const Given& row) {
                                  return devTool("tool" + std::to_string(row.key), {at("tool", row)}, row.size);
                              }),
            listCase<SimulatorDevice>("simulator devices", &KestroStore::simulatorDeviceModel,
                                      &KestroStore::setSimulatorDevices,
                                      [](const Given& row) {
                                          auto made = device("device" + std::to_string(row.key));
                                          made.sizeOnDisk = row.size;
                                          return made;
                                      }),
            listCase<SimulatorRuntime>("simulator runtimes", &KestroStore::simulatorRuntimeModel,
                                       &KestroStore::setSimulatorRuntimes,
                                       [](const Given& row) {
                                           auto made = runtime("runtime" + std::to_string(row.key));
                                           made.sizeBytes = row.size;
                                           return made;
                                       }),
            listCase<ProjectGroup>("projects", &KestroStore::projectGroupModel, &KestroStore::setProjectGroups,
                                   [this, at](const Given& row) {
                                       // A group shows the sum of its artifacts, so with a single
                                       // artifact that one size is the row's size.
                                       auto made = project(at("project", row), {"node_modules"});
                                       made.artifacts[0].sizeBytes = row.size;
                                       return made;
                                   }),
            listCase<LargeFile>("large files", &KestroStore::largeFileModel, &KestroStore::setLargeFiles,
                                [at](const Given& row) {
                                    auto made = largeFile(at("file", row));
                                    made.sizeBytes = row.size;
                                    return made;
                                }),
            listCase<InstalledApp>("installed apps", &KestroStore::installedAppModel, &KestroStore::setInstalledApps,
                                   [at](const Given& row) {
                                       // Every app gets the same name and only the path carries
                                       // the key, so the path has to tell the rows apart.
                                       auto made = app("App", at("App", row).string() + ".app");
                                       made.bundleSizeBytes = row.size;
                                       return made;
                                   }),
            listCase<UninstallItem>("orphan leftovers", &KestroStore::orphanLeftoverModel,
                                    &KestroStore::setOrphanLeftovers,
                                    [at](const Given& row) {
                                        auto made = leftover(at("leftover", row));
                                        made.sizeBytes = row.size;
                                        return made;
                                    }),
        };
    }

    // Reads through data() as a view would, not from the store's list, so a model that answers
    // with the wrong row is caught.
    static Shown shown(const StoreListModel& model) {
        Shown rows;
        for (int row = 0; row < model.rowCount(); ++row)
            rows.emplace_back(model.data(model.index(row), StoreListModel::RowIdRole).toString().toStdString(),
                              model.data(model.index(row), StoreListModel::SizeBytesRole).toLongLong());
        return rows;
    }
};

}  // namespace

TEST_F(ListModels, EveryListFollowsEachKindOfChangeWithTheSignalsItOwes) {
    for (const auto& list : cases()) {
        auto store = makeStore();
        // Taken once, before the first publication, so the tester watches the same object through
        // all the steps.
        auto& model = *((*store).*list.model)();
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        for (const auto& step : steps) {
            SCOPED_TRACE(list.name + ": " + step.change);
            // New spies for each step, so the counts belong to that step's publication alone.
            QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
            QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

            list.publish(*store, step.rows);

            Shown expected;
            for (const auto& row : step.rows) expected.emplace_back(list.idOf(row), row.size);
            EXPECT_EQ(shown(model), expected);
            // Read by name through Qt's property system; it has to follow rows that arrive or
            // leave without a reset as well.
            EXPECT_EQ(model.property("count").toInt(), static_cast<int>(step.rows.size()));
            EXPECT_EQ(resets.count(), step.resets);
            EXPECT_EQ(changed.count(), step.changedRows);
        }
    }
}

TEST_F(ListModels, RoleNamesComeFromEachModelsRolesAndEveryRoleAnswers) {
    for (const auto& list : cases()) {
        SCOPED_TRACE(list.name);
        auto store = makeStore();
        // A single row, so index 0 is filled and index 1 below is past the end.
        list.publish(*store, {{1, 10}});
        auto& model = *((*store).*list.model)();
        const auto names = model.roleNames();

        EXPECT_EQ(names.value(StoreListModel::RowIdRole), "rowId");
        EXPECT_EQ(names.value(StoreListModel::TitleRole), "title");
        EXPECT_EQ(names.value(StoreListModel::SizeBytesRole), "sizeBytes");
        EXPECT_GT(names.size(), 3) << "each list shows more than the shared roles";
        const auto first = model.index(0);
        // A role that is named but not handled would leave a view without a value, so each one has
        // to answer for a filled row.
        for (auto role = names.cbegin(); role != names.cend(); ++role)
            EXPECT_TRUE(model.data(first, role.key()).isValid()) << role.value().toStdString();
        // Plain Qt views ask for DisplayRole, so it has to give the title.
        EXPECT_EQ(model.data(first, Qt::DisplayRole), model.data(first, StoreListModel::TitleRole));
        EXPECT_FALSE(model.data(first, Qt::UserRole + 1000).isValid());
        EXPECT_FALSE(model.data(model.index(1), StoreListModel::RowIdRole).isValid());
    }
}

TEST_F(ListModels, OwnRolesAreNamedAfterTheirEnumKeys) {
    auto store = makeStore();
    const auto names = store->cacheItemModel()->roleNames();
    // The name is the enum key without its Role ending and with a small first letter:
    // SafetyLevelRole becomes safetyLevel.
    EXPECT_EQ(names.value(CacheItemListModel::PathRole), "path");
    EXPECT_EQ(names.value(CacheItemListModel::SafetyLevelRole), "safetyLevel");
    EXPECT_EQ(names.value(CacheItemListModel::LocationCountRole), "locationCount");
    EXPECT_EQ(store->largeFileModel()->roleNames().value(LargeFileListModel::LocationRole), "location");
}

TEST_F(ListModels, KnownChangesGiveTheSameRowsAsComparingThem) {
    NoteModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const std::vector<Note> before{{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}, {"e", "5"}};
    model.setRows(before);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);

    const std::vector<Note> after{{"a", "1"}, {"d", "4*"}};
    // The first list holds the old positions that leave, 1, 2 and 4 for b, c and e. The second
    // holds new positions that changed, here d, which went from 3 to 1. Rows 1 and 2 leave as one
    // run and row 4 as another.
    model.applyChanges(after, RowChanges{{1, 2, 4}, {1}, {}});

    EXPECT_EQ(model.rows(), after);
    EXPECT_EQ(removed.count(), 2) << "two runs of leaving rows";
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<QModelIndex>().row(), 1);
    EXPECT_EQ(model.data(model.index(1), StoreListModel::TitleRole).toString(), "4*");
}

// Arrivals the changer names are announced run by run, as comparing the
// lists announces them, without a reset; positions that cannot describe
// the new list fall back to the comparison.
TEST_F(ListModels, KnownArrivalsAreAnnouncedRunByRunWithoutAReset) {
    const auto notes = [](const std::string& ids) {
        // Each letter is a row: the letter a gives the id "a" and the text "a!".
        std::vector<Note> rows;
        for (const char id : ids) rows.push_back({std::string(1, id), std::string(1, id) + "!"});
        return rows;
    };
    using Runs = std::vector<std::pair<int, int>>;
    struct Case {
        const char* name;
        std::string before, after;
        RowChanges changes;
        // The first and last row of each expected rowsInserted signal. Runs go out from the front,
        // so their numbers are positions in the new list.
        Runs runs;
    };
    // When bdf becomes abcdefg, no two arrivals are neighbours, which gives four runs. For axcy, b
    // and d leave old positions 1 and 3, and x and y arrive at new positions 1 and 3. The last two
    // cases cannot be used as given: two old rows and two arrivals make four, not the three of
    // axb, and in the other the count fits but position 1 stands twice. The comparison then finds
    // x alone at 1, or x and y at 1-2.
    const Case cases[] = {
        {"at the front", "cde", "abcde", {{}, {}, {0, 1}}, {{0, 1}}},
        {"scattered", "bdf", "abcdefg", {{}, {}, {0, 2, 4, 6}}, {{0, 0}, {2, 2}, {4, 4}, {6, 6}}},
        {"at the end", "ab", "abxy", {{}, {}, {2, 3}}, {{2, 3}}},
        {"into an empty list", "", "xyz", {{}, {}, {0, 1, 2}}, {{0, 2}}},
        {"after removals", "abcd", "axcy", {{1, 3}, {}, {1, 3}}, {{1, 1}, {3, 3}}},
        {"positions that do not fit", "ab", "axb", {{}, {}, {1, 2}}, {{1, 1}}},
        {"a position twice", "ab", "axyb", {{}, {}, {1, 1}}, {{1, 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NoteModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        model.setRows(notes(c.before));
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);

        model.applyChanges(notes(c.after), c.changes);

        EXPECT_EQ(model.rows(), notes(c.after));
        ASSERT_EQ(model.rowCount(), static_cast<int>(c.after.size()));
        // Comparing rows() alone would not show whether data() finds the right row by its index
        // after the merge.
        for (int row = 0; row < model.rowCount(); ++row)
            EXPECT_EQ(model.data(model.index(row), StoreListModel::RowIdRole).toString().toStdString(),
                      std::string(1, c.after[row]));
        Runs runs;
        // Argument 0 of rowsInserted is the parent, so the first and last row are arguments 1 and
        // 2.
        for (const auto& signal : inserted) runs.emplace_back(signal.at(1).toInt(), signal.at(2).toInt());
        EXPECT_EQ(runs, c.runs);
        // Holds for the fallback too, because the kept rows stay in order.
        EXPECT_EQ(resets.count(), 0);
    }
}

// Enrichment publishes every group again with its git states, which the
// project list never draws: no row changes then, and a group whose size,
// name or count moved in the same publication is the one row that does.
TEST_F(ListModels, ProjectsPublishedAgainChangeOnlyTheRowsThatDrawOtherwise) {
    auto store = makeStore();
    auto& model = *store->projectGroupModel();
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    std::vector<ProjectGroup> groups;
    for (const char* name : {"alpha", "beta", "gamma"})
        groups.push_back(project(std::filesystem::path("/tmp/lists") / name, {"node_modules", "dist"}));
    store->setProjectGroups(groups);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);

    // Only the git states are touched, so the groups are published again with nothing different to
    // draw.
    for (auto& group : groups)
        for (auto& artifact : group.artifacts) artifact.gitStatus = GitWorktreeStatus::dirty;
    store->setProjectGroups(groups);
    EXPECT_EQ(changed.count(), 0) << "git states are not drawn";

    // Every group changes in its git state once more, but only beta also changes in size, so row 1
    // alone may be announced.
    for (auto& group : groups) group.artifacts[0].gitStatus = GitWorktreeStatus::clean;
    groups[1].artifacts[1].sizeBytes = 700;
    store->setProjectGroups(groups);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<QModelIndex>().row(), 1);
    // The row shows the group's sum: 700 from the resized artifact and 50 from the other.
    EXPECT_EQ(model.data(model.index(1), StoreListModel::SizeBytesRole).toLongLong(), 750);
    EXPECT_EQ(resets.count(), 0);
}

// The large-file model reads the store's own list: whatever a publication
// does, a view that applies the model's signals to what it showed ends
// with the store's rows, and the model tester sees consistent neighbours
// while rows leave and arrive.
TEST_F(ListModels, LargeFilesSignalsCarryAViewFromEachListToTheNext) {
    // leave and leaveInPlace edit the test's list alike but reach the store by different calls,
    // setLargeFiles() and eraseLargeFilesIf(). The draw below is taken modulo 6, which has to
    // match the number of kinds.
    enum class Kind { arrive, leave, leaveInPlace, resize, swap, replace };
    struct Counts {
        int resets = 0;
        int inserted = 0;
        int removed = 0;
        int changed = 0;
    };
    auto store = makeStore();
    auto& model = *store->largeFileModel();
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // What a view would know from the signals; it starts empty like the model.
    Shown view;
    Counts counts;
    const auto read = [&](int row) {
        return std::pair{model.data(model.index(row), StoreListModel::RowIdRole).toString().toStdString(),
                         model.data(model.index(row), StoreListModel::SizeBytesRole).toLongLong()};
    };
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&] {
        // A reset does not say which rows differ, so the whole list is read again.
        ++counts.resets;
        view = shown(model);
    });
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, [&](const QModelIndex&, int first, int last) {
        ++counts.inserted;
        // The numbers are those after the insertion, and the model already has the rows when it
        // signals, so inserting in ascending order puts each one in its place.
        for (int row = first; row <= last; ++row) view.insert(view.begin() + row, read(row));
    });
    QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [&](const QModelIndex&, int first, int last) {
        ++counts.removed;
        // The numbers are those from before the removal, with last included, hence the + 1.
        view.erase(view.begin() + first, view.begin() + last + 1);
    });
    QObject::connect(&model, &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                         ++counts.changed;
                         for (int row = topLeft.row(); row <= bottomRight.row(); ++row) view[row] = read(row);
                     });
    // A fixed seed with a plain modulo makes every run take the same steps; the library's
    // distributions may give other results in another implementation.
    std::mt19937 random(61);
    int nextKey = 0;
    // nextKey only grows, so a new file never takes the path of one that left, and a replaced list
    // shares no row with the old one. The += joins the number to the name without a separator,
    // giving file7 and not file/7.
    const auto file = [&](int64_t bytes) {
        return largeFile(std::filesystem::path("/tmp/lists/file") += std::to_string(nextKey++), bytes);
    };
    std::vector<LargeFile> rows;
    for (int k = 0; k < 40; ++k) rows.push_back(file(k));
    store->setLargeFiles(rows);
    for (int step = 0; step < 300; ++step) {
        const auto kind = static_cast<Kind>(random() % 6);
        SCOPED_TRACE("step " + std::to_string(step) + ", kind " + std::to_string(static_cast<int>(kind)));
        counts = {};
        // Gives 0 for an empty list to avoid a modulo by zero; the callers check that there are
        // rows before they use it.
        const auto pick = [&] { return rows.empty() ? 0 : static_cast<std::size_t>(random() % rows.size()); };
        const int many = 1 + static_cast<int>(random() % 4);
        bool inPlace = false;
        switch (kind) {
        case Kind::arrive:
            // There are size + 1 places to insert at, since a row may also arrive after the last
            // one.
            for (int k = 0; k < many; ++k)
                rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(random() % (rows.size() + 1)), file(step));
            break;
        case Kind::leave:
        case Kind::leaveInPlace:
            for (int k = 0; k < many && !rows.empty(); ++k)
                rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(pick()));
            inPlace = kind == Kind::leaveInPlace;
            break;
        case Kind::resize:
            // Sizes only grow here, so picking the same row twice cannot undo the change and at
            // least one row ends up different.
            for (int k = 0; k < many && !rows.empty(); ++k) rows[pick()].sizeBytes += 1 + k;
            break;
        case Kind::swap:
            // May pick row 0 itself, which changes nothing, so no signal is demanded of a swap
            // below.
            if (rows.size() > 1) std::swap(rows[0], rows[pick()]);
            break;
        case Kind::replace:
            rows.clear();
            for (int k = 0; k < 30 + many; ++k) rows.push_back(file(k));
            break;
        }
        // A list left empty is filled again, which is no longer only a removal.
        const bool refilled = rows.empty();
        if (refilled) rows.push_back(file(1));
        // The predicate goes by id: whatever the test dropped from its own list is erased from the
        // store's.
        if (inPlace) {
            std::set<std::string> kept;
            for (const auto& row : rows) kept.insert(row.id);
            store->eraseLargeFilesIf([&](const LargeFile& row) { return !kept.contains(row.id); });
        } else {
            store->setLargeFiles(rows);
        }

        Shown expected;
        for (const auto& row : rows) expected.emplace_back(row.id, row.sizeBytes);
        // This check finds wrong rows in the model, the next one a signal that was missing or
        // wrong. Both stop the test, since a copy out of step would spoil the steps that follow.
        ASSERT_EQ(shown(model), expected);
        ASSERT_EQ(view, expected);
        if (refilled) continue;
        // Swap and replace are left out, as both may start over with a reset.
        if (kind == Kind::arrive || kind == Kind::leave || kind == Kind::leaveInPlace || kind == Kind::resize)
            EXPECT_EQ(counts.resets, 0) << "rows kept in order are never reset";
        if (kind == Kind::resize) EXPECT_GE(counts.changed, 1);
        if (kind == Kind::arrive) EXPECT_GE(counts.inserted, 1);
        if (kind == Kind::leave || kind == Kind::leaveInPlace) EXPECT_GE(counts.removed, 1);
    }
}

TEST(ListModelTester, AWrongChangeNoticeStopsTheTest) {
    // This style runs the test program anew for each death check instead of going on from a bare
    // fork, which is unreliable once other threads exist. The child runs this test from its start,
    // so the good notice below is repeated there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Builds the model and its tester inside the call, so a fatal notice plays out wholly in the
    // child process.
    const auto notify = [](int first, int last) {
        NoteModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        model.setRows({{"a", "1"}, {"b", "2"}});
        model.announceChanged(first, last);
    };
    notify(0, 1);  // the right range passes
    struct Case {
        const char* name;
        int first;
        int last;
        // A regular expression looked for in the child's error output, hence the escaped brackets.
        const char* failure;
    };
    // With two rows the last one is row 1, so announcing row 2 fails the bound, and announcing 1
    // to 0 fails the order of the two ends.
    const Case cases[] = {
        {"past the last row", 0, 2, "bottomRight.row\\(\\) < rowCount"},
        {"last before first", 1, 0, "topLeft.row\\(\\) <= bottomRight.row\\(\\)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DEATH(notify(c.first, c.last), c.failure);
    }
}

// The store's large-file model, told each change by the store, gives what
// the general comparison of rows gives: the same rows and the same signals
// in the same order, over random arrivals, removals, changed rows, paths
// spelt otherwise (equal, so no change), reorderings and arrivals beside
// removals (both start over).
TEST_F(ListModels, LargeFilesShownInOneWalkGiveTheSignalsOfTheGeneralComparison) {
    // The yardstick: it holds the same row type but gets its rows through setRows(), which has to
    // find the changes by itself. It answers just the two roles that shown() reads.
    class ComparedLargeFiles final : public RowListModel<LargeFile> {
    public:
        QHash<int, QByteArray> roleNames() const override {
            return {{RowIdRole, "rowId"}, {SizeBytesRole, "sizeBytes"}};
        }

    protected:
        QVariant field(const LargeFile& row, int role) const override {
            if (role == RowIdRole) return QString::fromStdString(row.id);
            if (role == SizeBytesRole) return QVariant::fromValue<qint64>(row.sizeBytes);
            return {};
        }
    };
    auto store = makeStore();
    auto& walked = *store->largeFileModel();
    ComparedLargeFiles compared;
    QAbstractItemModelTester walkedTester(&walked, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester comparedTester(&compared, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Writes each signal as a line such as "inserted 2-3", so comparing two logs compares kind,
    // range and order at once.
    const auto record = [](QAbstractItemModel& model, std::vector<std::string>& log) {
        const auto span = [&log](const char* what) {
            // The word is copied because the returned lambda is used after span() has returned;
            // the log stays a reference to the caller's vector.
            return [&log, what](const QModelIndex&, int first, int last) {
                log.push_back(std::string(what) + " " + std::to_string(first) + "-" + std::to_string(last));
            };
        };
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, span("inserted"));
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, span("removed"));
        // Needs a slot of its own, as it passes two indexes where the signals above pass a parent
        // and two row numbers.
        QObject::connect(&model, &QAbstractItemModel::dataChanged,
                         [&log](const QModelIndex& from, const QModelIndex& to) {
                             log.push_back("changed " + std::to_string(from.row()) + "-" + std::to_string(to.row()));
                         });
        QObject::connect(&model, &QAbstractItemModel::modelReset, [&log] { log.push_back("reset"); });
    };
    std::vector<std::string> walkedLog;
    std::vector<std::string> comparedLog;
    record(walked, walkedLog);
    record(compared, comparedLog);

    std::mt19937 random(61);
    int made = 0;
    // The counter serves as both name and size and only grows, so no path is made twice.
    const auto fresh = [&] {
        ++made;
        return largeFile("/tmp/lists/file" + std::to_string(made), made);
    };
    // The max keeps the modulo from dividing by zero. On an empty list the result is 0, which is
    // no valid row, so callers check first.
    const auto anyRow = [&](const std::vector<LargeFile>& rows) {
        return static_cast<long>(random() % std::max<std::size_t>(rows.size(), 1));
    };
    std::vector<LargeFile> rows;
    // Not published yet: the first step fills both models, so the signals of a first fill are
    // compared too.
    for (int k = 0; k < 20; ++k) rows.push_back(fresh());
    const auto arrive = [&] {
        for (int n = 1 + static_cast<int>(random() % 3); n > 0; --n)
            rows.insert(rows.begin() + static_cast<long>(random() % (rows.size() + 1)), fresh());
    };
    const auto leave = [&] {
        for (int n = 1 + static_cast<int>(random() % 3); n > 0 && !rows.empty(); --n)
            rows.erase(rows.begin() + anyRow(rows));
    };
    const auto change = [&] {
        if (!rows.empty()) rows[anyRow(rows)].sizeBytes += 1;
    };
    const std::vector<std::pair<const char*, std::function<void()>>> changes{
        {"arrivals", arrive},
        {"removals", leave},
        {"a changed row", change},
        {"a path spelt otherwise",
         [&] {
             if (rows.empty()) return;
             auto& row = rows[anyRow(rows)];
             // Paths compare by their parts, so the doubled separator leaves the path equal while
             // its text differs. Neither model should signal a change, yet the store has to take
             // over the new spelling, which the isSameText() check confirms.
             row.path = "/tmp//lists/" + row.path.filename().string();
         }},
        {"arrivals and a changed row", [&] { arrive(), change(); }},
        {"removals and a changed row", [&] { leave(), change(); }},
        {"two rows swapped",
         [&] {
             // Picks from 1 to size - 1, so row 0 never swaps with itself: with 5 rows, a draw of
             // 4 gives 1 + 4 % 4 = 1.
             if (rows.size() > 1) std::swap(rows[0], rows[1 + anyRow(rows) % (rows.size() - 1)]);
         }},
        {"arrivals beside removals", [&] { leave(), arrive(); }},
        {"nothing", [] {}},
    };
    for (int step = 0; step < 60; ++step) {
        const auto& [name, apply] = changes[random() % changes.size()];
        SCOPED_TRACE(std::to_string(step) + ": " + name);
        apply();
        // Cleared before publishing, so both logs hold the signals of this step only.
        walkedLog.clear();
        comparedLog.clear();

        store->setLargeFiles(rows);
        compared.setRows(rows);

        EXPECT_EQ(walkedLog, comparedLog);
        EXPECT_EQ(shown(walked), shown(compared));
        // Guards the loop below, which reads the store's list up to the size of the test's.
        ASSERT_EQ(store->largeFiles().size(), rows.size());
        for (std::size_t k = 0; k < rows.size(); ++k)
            EXPECT_TRUE(store->largeFiles()[k].isSameText(rows[k])) << "the model reads the rows as given, row " << k;
    }
}

}  // namespace testing
}  // namespace vantorel

// While a batch is announced, every row the views read is the one they
// should see: the rows already there and the arrivals announced so far,
// in the new order. A long list with arrivals in runs of every length,
// at both ends, read whole after each run.
TEST_F(ListModels, WhileArrivalsAreAnnouncedEveryRowShownIsTheOneTheViewsExpect) {
    NoteModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    std::vector<Note> before;
    std::vector<Note> after;
    std::vector<bool> arrives;
    // The rule yields eight runs of arrivals, 0-2, 4, 6, 11, 15-16, 26, 31 and 36-39: 14 new rows
    // among 26 old ones. Row 21 stays old because it is a multiple of 7.
    for (int k = 0; k < 40; ++k) {
        // Rows 0-2, then runs of 1, 2, 3... arrivals between old rows, and 4 at the end.
        const bool arrival = k < 3 || k >= 36 || (k % 7 != 0 && k % 5 == 1) || k % 11 == 4;
        Note note{"r" + std::to_string(k), arrival ? "new" : "old"};
        after.push_back(note);
        arrives.push_back(arrival);
        if (!arrival) before.push_back(note);
    }
    model.setRows(before);
    // Positions in the new list, in ascending order, as the arrivals of RowChanges are given.
    std::vector<std::size_t> inserted;
    for (std::size_t k = 0; k < after.size(); ++k)
        if (arrives[k]) inserted.push_back(k);

    int runs = 0;
    // Called in the middle of applyChanges(), after each run, while later arrivals are still to
    // come. Runs go from front to back, so last is a position in the new list: after the run at 4,
    // r4 has to be there and r6 not yet.
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, &model, [&](const QModelIndex&, int, int last) {
        ++runs;
        std::vector<std::string> expected;
        for (std::size_t k = 0; k < after.size(); ++k)
            if (!arrives[k] || static_cast<int>(k) <= last) expected.push_back(after[k].id);
        std::vector<std::string> seen;
        for (int row = 0; row < model.rowCount(); ++row)
            seen.push_back(model.data(model.index(row), StoreListModel::RowIdRole).toString().toStdString());
        EXPECT_EQ(seen, expected) << "after the run ending at " << last;
    });
    model.applyChanges(after, RowChanges{{}, {}, inserted});

    // The checks in the slot would pass unnoticed if it were never called, so the number of runs
    // is checked as well.
    EXPECT_GT(runs, 5);
    EXPECT_EQ(model.rows(), after);
    // The comparing path merges the same way.
    NoteModel compared;
    QAbstractItemModelTester comparedTester(&compared, QAbstractItemModelTester::FailureReportingMode::Fatal);
    compared.setRows(before);
    // No positions are given here, so the model has to find the same arrivals by comparing, with
    // the tester watching the merge.
    compared.setRows(after);
    EXPECT_EQ(compared.rows(), after);
}
