#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "Models/LargeFileRows.h"

namespace vantorel {
namespace {

LargeFile row(const std::string& name, int64_t size) {
    LargeFile::Fields fields;
    fields.path = std::filesystem::path("/home/u/Movies") / name;
    fields.sizeBytes = size;
    return LargeFile::make(fields);
}

bool largerFirst(const LargeFile& a, const LargeFile& b) {
    return a.sizeBytes > b.sizeBytes;
}

// Merges arrivals in the order a publication gives them: larger first, then
// as they came.
void mergeInOrder(LargeFileRows& rows, std::vector<LargeFile>& arrivals) {
    std::vector<std::size_t> order(arrivals.size());
    for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return largerFirst(arrivals[a], arrivals[b]); });
    std::vector<std::size_t> places;
    rows.mergeLargerFirst(arrivals, order, places);
}

std::vector<std::string> idsOf(const LargeFileRows& rows) {
    std::vector<std::string> ids;
    for (const auto& file : rows) ids.push_back(file.id);
    return ids;
}

// Merging arrivals into a list ordered largest first gives what a stable
// sort of the list followed by the arrivals gives (rows already listed
// before arrivals of their size, arrivals in their order among themselves),
// and tells where each arrival went; checked over random lists full of ties.
TEST(LargeFileRows, MergedArrivalsLandWhereAStableSortPutsThem) {
    for (unsigned seed = 1; seed <= 200; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        std::vector<LargeFile> listed;
        for (int k = 0, count = static_cast<int>(random() % 12); k < count; ++k)
            listed.push_back(row("listed" + std::to_string(k), 10 * (1 + static_cast<int64_t>(random() % 4))));
        std::stable_sort(listed.begin(), listed.end(), largerFirst);
        std::vector<LargeFile> arrivals;
        for (int k = 0, count = static_cast<int>(random() % 8); k < count; ++k)
            arrivals.push_back(row("arrived" + std::to_string(k), 10 * (1 + static_cast<int64_t>(random() % 4))));

        auto expected = listed;
        expected.insert(expected.end(), arrivals.begin(), arrivals.end());
        std::stable_sort(expected.begin(), expected.end(), largerFirst);
        std::vector<std::size_t> expectedPlaces;
        for (std::size_t at = 0; at < expected.size(); ++at)
            if (expected[at].id.find("arrived") != std::string::npos) expectedPlaces.push_back(at);

        std::vector<std::size_t> order(arrivals.size());
        for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return largerFirst(arrivals[a], arrivals[b]); });
        LargeFileRows rows(listed);
        std::vector<std::size_t> places;
        rows.mergeLargerFirst(arrivals, order, places);
        EXPECT_EQ(rows, expected);
        EXPECT_EQ(places, expectedPlaces);
    }
}

// Rows taken out where they stand leave the others in order, and their
// places before and the rows themselves are handed back in order.
TEST(LargeFileRows, ErasedRowsAreHandedBackWithTheirPlaces) {
    struct Case {
        const char* name;
        std::vector<int> leaving;  // by place in a list of five
    };
    const Case cases[] = {
        {"none", {}},
        {"the first", {0}},
        {"the last", {4}},
        {"a run and one apart", {1, 2, 4}},
        {"every one", {0, 1, 2, 3, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<LargeFile> plain;
        for (int k = 0; k < 5; ++k) plain.push_back(row("file" + std::to_string(k), 50 - k));
        const auto leaves = [&](const LargeFile& file) {
            return std::ranges::any_of(c.leaving, [&](int k) { return file.id == plain[k].id; });
        };
        LargeFileRows rows(plain);
        LargeFileRows left;
        std::vector<std::size_t> removed;
        rows.eraseIf(leaves, removed, left);

        std::vector<LargeFile> leftPlain;
        for (const int k : c.leaving) leftPlain.push_back(plain[k]);
        EXPECT_EQ(removed, std::vector<std::size_t>(c.leaving.begin(), c.leaving.end()));
        EXPECT_EQ(left, leftPlain);
        std::erase_if(plain, leaves);
        EXPECT_EQ(rows, plain);
    }
}

// A copy shares the rows but not the list: changing the original leaves
// the copy as it was, with its rows still readable.
TEST(LargeFileRows, ACopySharesRowsButNotTheList) {
    LargeFileRows original({row("a.mov", 30), row("b.mov", 20), row("c.mov", 10)});
    const LargeFileRows copy = original;
    EXPECT_EQ(&copy[1], &original[1]) << "a copy shares its rows";

    LargeFileRows left;
    std::vector<std::size_t> removed;
    original.eraseIf([](const LargeFile& file) { return file.sizeBytes == 20; }, removed, left);
    left = {};
    original.push_back(row("d.mov", 5));
    EXPECT_EQ(idsOf(original),
              (std::vector<std::string>{"/home/u/Movies/a.mov", "/home/u/Movies/c.mov", "/home/u/Movies/d.mov"}));
    EXPECT_EQ(idsOf(copy),
              (std::vector<std::string>{"/home/u/Movies/a.mov", "/home/u/Movies/b.mov", "/home/u/Movies/c.mov"}));
    EXPECT_EQ(copy.values(), (std::vector<LargeFile>{copy[0], copy[1], copy[2]}));
}

// A removal by ids takes out what a removal asking each row whether its id
// is among them takes out: the same rows left, in order, the same places
// told and the same rows handed back, the figures kept with them; over
// random lists with repeated ids (both copies leave), ids not listed, the
// first and last rows, none and every id.
TEST(LargeFileRows, ARemovalByIDsTakesWhatAskingEveryRowTakes) {
    for (unsigned seed = 1; seed <= 300; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        std::vector<LargeFile> listed;
        const int count = static_cast<int>(random() % 40);
        for (int k = 0; k < count; ++k) {
            LargeFile::Fields fields;
            // A few names repeat, so two rows can share an id.
            fields.path = std::filesystem::path("/home/u/Movies") / ("f" + std::to_string(random() % (count + 3)));
            fields.sizeBytes = 10 * (1 + static_cast<int64_t>(random() % 5));
            fields.canRemoveDownload = random() % 3 == 0;
            fields.category = allLargeFileCategories[random() % 4];
            listed.push_back(LargeFile::make(fields));
        }
        std::stable_sort(listed.begin(), listed.end(), largerFirst);
        std::set<std::string> ids;
        const auto kind = random() % 4;
        for (int k = 0; k < count + 3; ++k) {
            const auto id = (std::filesystem::path("/home/u/Movies") / ("f" + std::to_string(k))).string();
            if (kind == 0 || (kind != 1 && random() % 5 == 0)) ids.insert(id);
        }
        if (kind == 2 && !listed.empty()) {
            ids.insert(listed.front().id);
            ids.insert(listed.back().id);
        }
        ids.insert("/home/u/Movies/never listed");

        LargeFileRows byIDs(listed);
        LargeFileRows asked(listed);
        std::vector<std::size_t> removedByIDs;
        std::vector<std::size_t> removedAsked;
        LargeFileRows leftByIDs;
        LargeFileRows leftAsked;
        byIDs.eraseIDs(ids, removedByIDs, leftByIDs);
        asked.eraseIf([&](const LargeFile& file) { return ids.contains(file.id); }, removedAsked, leftAsked);
        EXPECT_EQ(idsOf(byIDs), idsOf(asked));
        EXPECT_TRUE(byIDs == asked);
        EXPECT_EQ(removedByIDs, removedAsked);
        EXPECT_EQ(idsOf(leftByIDs), idsOf(leftAsked));
        EXPECT_EQ(byIDs.categoryTotals(), asked.categoryTotals());
        EXPECT_EQ(byIDs.anyRemovableDownload(), asked.anyRemovableDownload());
        // What stays is still a list that takes arrivals and removals.
        std::vector<LargeFile> arrivals{row("late", 30)};
        mergeInOrder(byIDs, arrivals);
        std::vector<std::size_t> again;
        LargeFileRows leftAgain;
        byIDs.eraseIDs(std::set<std::string>{"/home/u/Movies/late"}, again, leftAgain);
        EXPECT_EQ(idsOf(byIDs), idsOf(asked));
        EXPECT_EQ(again.size(), 1u);
    }
}

// Whether any row can have its download removed, and the rows and bytes of
// each category, are counted as rows come and go; after every change of a
// random run they agree with a look at each row, in the list and in what
// left it.
TEST(LargeFileRows, TheRemovableDownloadCountAndCategoryTotalsFollowEveryChange) {
    const auto agrees = [](const LargeFileRows& rows) {
        LargeFileRows::CategoryTotals looked{};
        for (const auto& file : rows) {
            auto& total = looked[static_cast<std::size_t>(file.category)];
            total.count += 1;
            total.bytes += file.sizeBytes;
        }
        return rows.anyRemovableDownload() ==
                   std::ranges::any_of(rows, [](const LargeFile& file) { return file.canRemoveDownload; }) &&
               rows.categoryTotals() == looked;
    };
    for (unsigned seed = 1; seed <= 100; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        int made = 0;
        const auto next = [&] {
            LargeFile::Fields fields;
            fields.path = std::filesystem::path("/home/u/Movies") / ("file" + std::to_string(made++));
            fields.sizeBytes = 10 * (1 + static_cast<int64_t>(random() % 4));
            fields.canRemoveDownload = random() % 4 == 0;
            fields.category = allLargeFileCategories[random() % 3];
            return LargeFile::make(fields);
        };
        LargeFileRows rows;
        LargeFileRows left;
        for (int step = 0; step < 30; ++step) {
            switch (random() % 6) {
            case 0:
                rows.push_back(next());
                break;
            case 1:
                if (!rows.empty()) rows.pop_back();
                break;
            case 2: {
                std::vector<LargeFile> arrivals;
                for (int k = 0, count = static_cast<int>(random() % 5); k < count; ++k) arrivals.push_back(next());
                mergeInOrder(rows, arrivals);
                break;
            }
            case 3: {
                std::vector<std::size_t> removed;
                rows.eraseIf([&](const LargeFile&) { return random() % 3 == 0; }, removed, left);
                break;
            }
            case 4: {
                LargeFileRows shared;
                for (std::size_t at = 0; at < rows.size(); ++at) shared.push_back(rows, at);
                rows = std::move(shared);
                EXPECT_FALSE(shared.anyRemovableDownload());
                break;
            }
            default:
                if (random() % 4 == 0) rows.clear();
            }
            ASSERT_TRUE(agrees(rows)) << "step " << step;
            ASSERT_TRUE(agrees(left)) << "step " << step;
        }
    }
}

// Copies taken along a random run of a list some thousands of rows long
// (arrivals merged in, rows taken out, the last row dropped, the list
// cleared) read, after every later change of the list, the rows they were
// made with; and the list reads what the same changes make of a plain
// vector. Rows that left while a copy shares them stay alive for it.
TEST(LargeFileRows, CopiesKeepTheirRowsThroughEveryLaterChange) {
    const auto plainIDs = [](const std::vector<LargeFile>& files) {
        std::vector<std::string> ids;
        for (const auto& file : files) ids.push_back(file.id);
        return ids;
    };
    for (unsigned seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        int made = 0;
        const auto next = [&] { return row("file" + std::to_string(made++), 10 * (1 + random() % 50)); };
        LargeFileRows rows;
        std::vector<LargeFile> expected;
        std::vector<std::pair<LargeFileRows, std::vector<std::string>>> copies;
        for (int step = 0; step < 30; ++step) {
            switch (random() % 6) {
            case 0:
            case 1: {
                std::vector<LargeFile> arrivals;
                for (int k = 0, count = static_cast<int>(random() % 600); k < count; ++k) arrivals.push_back(next());
                expected.insert(expected.end(), arrivals.begin(), arrivals.end());
                std::stable_sort(expected.begin(), expected.end(), largerFirst);
                mergeInOrder(rows, arrivals);
                break;
            }
            case 2: {
                const auto leaves = [&, cut = random() % 4](const LargeFile& file) {
                    return std::hash<std::string>{}(file.id) % 4 <= cut;
                };
                std::vector<std::size_t> removed;
                LargeFileRows left;
                rows.eraseIf(leaves, removed, left);
                std::erase_if(expected, leaves);
                break;
            }
            case 3:
                if (!rows.empty()) {
                    rows.pop_back();
                    expected.pop_back();
                }
                break;
            case 4:
                copies.emplace_back(rows, plainIDs(expected));
                if (copies.size() > 3) copies.erase(copies.begin() + static_cast<std::ptrdiff_t>(random() % 4));
                break;
            default:
                if (random() % 3 == 0) {
                    rows.clear();
                    expected.clear();
                }
            }
            ASSERT_EQ(idsOf(rows), plainIDs(expected)) << "step " << step;
            for (const auto& [copy, itsIDs] : copies) ASSERT_EQ(idsOf(copy), itsIDs) << "step " << step;
        }
    }
}

// A copy taken a slice at a time takes at most the places asked for in each
// slice; while the list stays as it was, the whole copy reads the list's
// rows and figures; a list changed between slices (arrivals, removals, the
// last row dropped, the list cleared or replaced) is copied again from its
// start, so the whole copy reads the list as it stands then, never a mix of
// two states. The rows outlive the list's later changes in the copy.
TEST(LargeFileRows, ACopyTakenInSlicesIsOneStateOfTheList) {
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        int made = 0;
        const auto next = [&] { return row("file" + std::to_string(made++), 10 * (1 + random() % 50)); };
        LargeFileRows rows;
        std::vector<LargeFile> arrivals;
        for (int k = 0; k < 500; ++k) arrivals.push_back(next());
        mergeInOrder(rows, arrivals);
        for (int copyRound = 0; copyRound < 6; ++copyRound) {
            const std::size_t slice = 1 + random() % 200;
            auto copy = LargeFileRows::beginCopyOf(rows);
            EXPECT_TRUE(copy.empty());
            bool listChanged = false;
            for (int turn = 0;; ++turn) {
                ASSERT_LT(turn, 100'000) << "the copy never became whole";
                const auto before = listChanged ? 0 : copy.size();
                const bool whole = copy.copyMoreOf(rows, slice);
                // A changed list is taken again from its first slice; else
                // one slice more.
                EXPECT_EQ(copy.size(), std::min(rows.size(), before + slice));
                EXPECT_EQ(whole, copy.size() == rows.size());
                if (whole) break;
                const auto idsBefore = idsOf(rows);
                // The first turns change the list; then it holds still until
                // the copy is whole.
                switch (turn < 8 ? random() % 7 : 6) {
                case 0: {
                    std::vector<LargeFile> more;
                    for (int k = 0, count = static_cast<int>(random() % 40); k < count; ++k) more.push_back(next());
                    mergeInOrder(rows, more);
                    break;
                }
                case 1: {
                    std::vector<std::size_t> removed;
                    LargeFileRows left;
                    rows.eraseIf([&](const LargeFile& file) { return std::hash<std::string>{}(file.id) % 9 == 0; },
                                 removed, left);
                    break;
                }
                case 2:
                    if (!rows.empty()) rows.pop_back();
                    break;
                case 3:
                    if (random() % 4 == 0) {
                        LargeFileRows replacement;
                        std::vector<LargeFile> fresh;
                        for (int k = 0; k < 300; ++k) fresh.push_back(next());
                        mergeInOrder(replacement, fresh);
                        rows = std::move(replacement);
                    }
                    break;
                default:
                    break;  // most turns leave the list as it was
                }
                listChanged = idsOf(rows) != idsBefore;
            }
            ASSERT_EQ(idsOf(copy), idsOf(rows));
            EXPECT_EQ(copy.categoryTotals(), rows.categoryTotals());
            EXPECT_EQ(copy.anyRemovableDownload(), rows.anyRemovableDownload());
            const auto copied = idsOf(copy);
            std::vector<std::size_t> removed;
            LargeFileRows left;
            rows.eraseIf([](const LargeFile&) { return true; }, removed, left);
            left.clear();
            EXPECT_EQ(idsOf(copy), copied) << "the copy lost rows the list let go";
            std::vector<LargeFile> refill;
            for (int k = 0; k < 400; ++k) refill.push_back(next());
            mergeInOrder(rows, refill);
        }
    }
}

// A copy begun in room made ahead takes its places there, slice by slice and
// again from the start when the list changes, and never moves them to other
// memory while the room holds them all: the same room, the same capacity.
TEST(LargeFileRows, ACopyBegunInRoomMadeAheadKeepsToThatRoom) {
    int made = 0;
    std::mt19937 random(11);
    const auto next = [&] { return row("file" + std::to_string(made++), 10 * (1 + random() % 50)); };
    LargeFileRows rows;
    std::vector<LargeFile> arrivals;
    for (int k = 0; k < 700; ++k) arrivals.push_back(next());
    mergeInOrder(rows, arrivals);
    const std::size_t wanted = rows.size() + rows.size() / 4;
    auto room = LargeFileRows::makeRoom(wanted);
    const auto capacity = room.capacity();
    ASSERT_GE(capacity, wanted);
    auto copy = LargeFileRows::beginCopyOf(rows, std::move(room));
    EXPECT_TRUE(copy.empty());
    EXPECT_EQ(copy.capacity(), capacity);
    bool whole = false;
    for (int turn = 0; !whole; ++turn) {
        ASSERT_LT(turn, 1000) << "the copy never became whole";
        whole = copy.copyMoreOf(rows, 64);
        EXPECT_EQ(copy.capacity(), capacity) << "turn " << turn;
        if (turn == 3) {
            // Rows arrive meanwhile, within the room's margin.
            std::vector<LargeFile> more;
            for (int k = 0; k < 100; ++k) more.push_back(next());
            mergeInOrder(rows, more);
        }
    }
    EXPECT_EQ(idsOf(copy), idsOf(rows));
    EXPECT_EQ(copy.capacity(), capacity);
    EXPECT_EQ(copy.categoryTotals(), rows.categoryTotals());
}

// Chunks made ahead with the room hold the shares of the rows that come
// next: the list makes no chunk of its own until they are used up, a copy
// takes none of them, and the rows, their order and the copy stay as a list
// without them would have them.
TEST(LargeFileRows, ChunksMadeAheadHoldTheSharesOfTheRowsThatCome) {
    int made = 0;
    std::mt19937 random(5);
    const auto next = [&] { return row("file" + std::to_string(made++), 10 * (1 + random() % 50)); };
    LargeFileRows rows;
    LargeFileRows plain;
    const auto mergeBoth = [&](int count) {
        std::vector<LargeFile> arrivals;
        for (int k = 0; k < count; ++k) arrivals.push_back(next());
        auto same = arrivals;
        mergeInOrder(rows, arrivals);
        mergeInOrder(plain, same);
    };
    mergeBoth(1500);
    const auto madeBefore = rows.shareChunksMadeInPlace();
    ASSERT_EQ(madeBefore, 2u);
    auto room = LargeFileRows::makeRoom(rows.capacity() * 4, 2500);
    ASSERT_GE(room.spareShares(), 2500u);
    const auto spare = room.spareShares();
    const auto unused = rows.moveInto(std::move(room));
    EXPECT_EQ(unused.spareShares(), 0u);
    EXPECT_EQ(rows.spareShares(), spare);
    const LargeFileRows copy = rows;
    EXPECT_EQ(copy.spareShares(), 0u);
    const auto copied = idsOf(copy);

    // 1,500 rows fill one chunk and half of the next: the 2,500 that come
    // take two chunks more, both spare.
    for (int batch = 0; batch < 10; ++batch) mergeBoth(250);
    EXPECT_EQ(rows.shareChunksMadeInPlace(), madeBefore) << "a chunk was made while spare ones waited";
    EXPECT_LT(rows.spareShares(), spare);
    EXPECT_EQ(idsOf(rows), idsOf(plain));
    EXPECT_EQ(rows.categoryTotals(), plain.categoryTotals());
    EXPECT_EQ(idsOf(copy), copied);

    // Once the spare chunks are used up, the list makes its own again.
    mergeBoth(static_cast<int>(rows.spareShares()) + 2048);
    EXPECT_EQ(rows.spareShares(), 0u);
    EXPECT_GT(rows.shareChunksMadeInPlace(), madeBefore);
    EXPECT_EQ(idsOf(rows), idsOf(plain));
    EXPECT_EQ(idsOf(copy), copied);
}

// Room made ahead (as a worker makes it) takes the list's places without
// changing a row, its order, its figures or a copy; arrivals that fit then
// land without the list growing again, while room no larger than the list's
// own memory is handed back unused.
TEST(LargeFileRows, RoomMadeAheadTakesThePlacesAndTheArrivalsThatFit) {
    int made = 0;
    std::mt19937 random(7);
    const auto next = [&] { return row("file" + std::to_string(made++), 10 * (1 + random() % 50)); };
    LargeFileRows rows;
    std::vector<LargeFile> arrivals;
    for (int k = 0; k < 300; ++k) arrivals.push_back(next());
    mergeInOrder(rows, arrivals);
    const LargeFileRows copy = rows;
    const auto ids = idsOf(rows);
    const auto totals = rows.categoryTotals();

    auto unused = rows.moveInto(LargeFileRows::makeRoom(rows.capacity()));
    EXPECT_EQ(unused.capacity(), rows.capacity()) << "room no larger than the list's own is handed back";

    const std::size_t wanted = rows.capacity() * 4 + 100;
    auto room = LargeFileRows::makeRoom(wanted);
    ASSERT_GE(room.capacity(), wanted);
    const auto oldMemory = rows.moveInto(std::move(room));
    EXPECT_GE(rows.capacity(), wanted);
    EXPECT_LT(oldMemory.capacity(), wanted) << "the list's former memory comes back for its owner to free";
    EXPECT_EQ(idsOf(rows), ids);
    EXPECT_EQ(rows.categoryTotals(), totals);
    EXPECT_EQ(idsOf(copy), ids);

    const auto capacity = rows.capacity();
    std::vector<LargeFile> expected(rows.begin(), rows.end());
    while (rows.size() + 50 <= capacity) {
        std::vector<LargeFile> more;
        for (int k = 0; k < 50; ++k) more.push_back(next());
        expected.insert(expected.end(), more.begin(), more.end());
        std::stable_sort(expected.begin(), expected.end(), largerFirst);
        mergeInOrder(rows, more);
        ASSERT_EQ(rows.capacity(), capacity) << "the list grew although its room held the arrivals";
    }
    EXPECT_TRUE(rows == expected);
}

}  // namespace
}  // namespace vantorel
