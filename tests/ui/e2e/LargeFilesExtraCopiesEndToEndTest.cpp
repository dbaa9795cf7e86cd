/*
 * Plants two sets of identical large files, a hard-linked pair with a separate copy, and a lone
 * file in a test home, then drives the window through finding and trashing the extra copies.
 * Bytes, inode and times recorded before the start are compared with the disk afterwards. That
 * makes the order of reads matter: a file's times are set after the test has read it, and taken
 * again before the test reads it a second time. The Trash is checked three ways: through its info
 * files, its stored files and the trash-list command.
 */
#include <gtest/gtest.h>

#include <QCryptographicHash>

#include <chrono>
#include <map>
#include <set>
#include <sys/stat.h>

#include "EndToEndSupport.h"
#include "support/FixtureTree.h"

namespace vantorel::e2e {
namespace {

class LargeFilesExtraCopiesEndToEnd : public EndToEnd {};

// What must survive for a kept copy. copyFactsOf fills all but bytes, which the caller adds from a
// read of its own.
struct CopyFacts {
    std::string bytes;
    ino_t inode = 0;
    nlink_t links = 0;
    timespec modified{};
    timespec accessed{};
};

// Times and identity first: reading the bytes afterwards cannot disturb them.
CopyFacts copyFactsOf(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    // A failed stat is recorded but does not stop the test; the facts then come back as zeros.
    return {{}, status.st_ino, status.st_nlink, status.st_mtim, status.st_atim};
}

// Nanoseconds count too, so a time that was changed and put back only to the second is told apart.
bool sameInstant(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Lower-case hex of the SHA-256. It also ends the name of a set's card in the window, so a card
// can be found by the content it stands for.
std::string extraCopiesDigest(const std::string& bytes) {
    return QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Sha256).toHex().toStdString();
}

TEST_F(LargeFilesExtraCopiesEndToEnd, ExtraCopiesGoToTheTrashAndTheChosenCopyOfEachSetStays) {
    const auto runFolder = freshRunFolder("large-files-extra-copies");
    const auto home = runFolder / "home";
    fixtures::FixtureTree tree(home);
    constexpr int64_t mebibyte = 1'048'576;
    const std::vector<std::string> tax{"Documents/Tax Return.pdf", "Downloads/Tax Return (1).pdf"};
    const std::vector<std::string> mixtape{"Music/Mixtape.mp3", "Downloads/Mixtape.mp3", "Desktop/Mixtape copy.mp3"};
    for (const auto& relative : tax) tree.writePatternedFile(relative, 7 * mebibyte, 21);
    // The files are smaller than the tax ones but reclaim more: two extras of 6 MiB make 12 MiB,
    // against one extra of 7 MiB. Both sizes lie between the 5 MB and 50 MB steps used below.
    for (const auto& relative : mixtape) tree.writePatternedFile(relative, 6 * mebibyte, 22);
    // One file under two names is no duplicate of itself; the third copy of
    // its bytes has no partner the detector may pair it with.
    tree.writePatternedFile("Movies/Clip.mov", 8 * mebibyte, 23);
    // Both names share one inode, so bytes and times set through one are seen through the other.
    fs::create_hard_link(home / "Movies/Clip.mov", home / "Documents/Clip link.mov");
    tree.writePatternedFile("Pictures/Clip.mov", 8 * mebibyte, 23);
    tree.writePatternedFile("Movies/Solo.mov", 9 * mebibyte, 24);

    std::vector<std::string> all = tax;
    all.insert(all.end(), mixtape.begin(), mixtape.end());
    for (const char* more : {"Movies/Clip.mov", "Pictures/Clip.mov", "Movies/Solo.mov"}) all.push_back(more);
    // With Linux's usual relatime mounts, a read updates an access time that is more than a day
    // old. At 400 days back, a read that does not preserve the time therefore shows.
    const auto longAgo = std::chrono::system_clock::now() - std::chrono::hours(24 * 400);
    std::map<std::string, CopyFacts> before;
    for (const auto& relative : all) {
        // Read before the times are set, since this read may itself move the access time.
        const auto bytes = readText(home / relative);
        tree.setModificationTime(relative, longAgo);
        tree.setAccessTime(relative, longAgo);
        before[relative] = copyFactsOf(home / relative);
        // Added last because the assignment above replaces the whole record and leaves bytes
        // empty.
        before[relative].bytes = bytes;
    }
    const auto taxDigest = extraCopiesDigest(before[tax[0]].bytes);
    const auto mixtapeDigest = extraCopiesDigest(before[mixtape[0]].bytes);
    const auto path = [&](const std::string& relative) { return (home / relative).string(); };

    AppDriver::makeReturningUser(home);
    AppDriver app(runFolder);
    // Used again for trash-list, so that the tool runs with the same settings as the app.
    const auto environment = app.environment(home);
    ASSERT_TRUE(app.start(QStringLiteral(VANTOREL_EXECUTABLE), {}, environment)) << app.output().toStdString();
    ASSERT_TRUE(hasSidebar(app)) << "the window opened without its sidebar";

    // 1. The Duplicate File Finder, lowered to 5 MB: the two sets, the larger first.
    ASSERT_TRUE(app.click(QStringLiteral("shortcut.duplicates")));
    ASSERT_TRUE(
        AppDriver::waitFor([&] { return app.isShown(QStringLiteral("largeFilesView")); }, std::chrono::seconds(10)));
    const auto tryLower = QStringLiteral("largeFiles.tryLower");
    // The button names the next lower limit, so waiting for its text keeps the second click from
    // landing before the first has taken effect.
    for (const char* button : {"Try 50 MB", "Try 5 MB"}) {
        ASSERT_TRUE(AppDriver::waitFor([&] { return app.text(tryLower) == button && app.isShown(tryLower); },
                                       std::chrono::seconds(90)))
            << app.text(tryLower).toStdString();
        // Characters 4 and 5 give the number: "50" from "Try 50 MB", and "5 " from "Try 5 MB",
        // trimmed to "5".
        ASSERT_TRUE(app.screenshot(QStringLiteral("00-before-") + QString(button).mid(4, 2).trimmed() +
                                   QStringLiteral("-mb.png")));
        ASSERT_TRUE(app.click(tryLower));
    }
    const auto card = [](const std::string& digest) {
        return QStringLiteral("duplicateCard.") + QString::fromStdString(digest);
    };
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(card(mixtapeDigest)) && app.isShown(card(taxDigest)); },
                                   std::chrono::seconds(90)));
    EXPECT_EQ(app.text(card(mixtapeDigest) + QStringLiteral(".title")), "3 identical copies");
    EXPECT_EQ(app.text(card(taxDigest) + QStringLiteral(".title")), "2 identical copies");
    // The finder's mode: only duplicate sets, every chip waiting.
    const auto allChip = app.find(QStringLiteral("largeFilesChip.all"));
    ASSERT_TRUE(allChip.has_value());
    EXPECT_FALSE(allChip->value("enabled").toBool());
    const auto mixtapeCard = app.find(card(mixtapeDigest));
    const auto taxCard = app.find(card(taxDigest));
    // Both must exist before their positions are read from the optionals below.
    ASSERT_TRUE(mixtapeCard && taxCard);
    EXPECT_LT(mixtapeCard->value("y").toDouble(), taxCard->value("y").toDouble()) << "the larger reclaim first";
    // Looked for only once both cards are shown; on a list still loading, a missing row would
    // prove nothing.
    for (const char* alone : {"Movies/Clip.mov", "Documents/Clip link.mov", "Pictures/Clip.mov", "Movies/Solo.mov"})
        EXPECT_FALSE(app.isShown(QStringLiteral("largeFileRow.") + QString::fromStdString(path(alone)))) << alone;
    ASSERT_TRUE(app.screenshot(QStringLiteral("01-two-sets.png")));

    // 2. The sheet keeps Music's and Documents' copies; a tap keeps Downloads' mixtape instead.
    ASSERT_TRUE(app.click(QStringLiteral("largeFiles.deleteExtraCopies")));
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(QStringLiteral("duplicateCleanupSheet")); }));
    // Five files in two sets, one kept in each: 5 - 2 = 3.
    EXPECT_EQ(app.text(QStringLiteral("duplicateCleanupSheet.confirm")), "Move 3 to Trash");
    // Where each copy stands in the sheet, by its folder: "set.copy".
    const auto copyAt = [&](const std::string& relative) -> QString {
        // The sheet names the home "~", as Large Files does.
        const auto folder = QStringLiteral("~/") + QString::fromStdString(fs::path(relative).parent_path().string());
        const auto name = fs::path(relative).filename().string();
        // The order of the sets and of their copies is not assumed; each place is searched until
        // the folder matches.
        for (int set = 0; set < 2; ++set) {
            const auto title = app.text(QStringLiteral("duplicateCleanupSheet.set.%1.title").arg(set)).toStdString();
            // Skips the set when only one of title and file name contains "Tax". Folder alone is
            // not enough, because Downloads holds a copy from both sets.
            if ((title.find("Tax") == std::string::npos) != (name.find("Tax") == std::string::npos)) continue;
            for (int copy = 0; copy < 3; ++copy) {
                const auto at = QStringLiteral("%1.%2").arg(set).arg(copy);
                if (app.text(QStringLiteral("duplicateCleanupSheet.copy.") + at + QStringLiteral(".folder")) == folder)
                    return at;
            }
        }
        // An empty place means not found; the assertion below rules that out for the copy to be
        // clicked.
        return {};
    };
    // Looks the place up on each call, so it still finds the copy if the rows change order after a
    // tap.
    const auto tag = [&](const std::string& relative) {
        return app.text(QStringLiteral("duplicateCleanupSheet.copy.") + copyAt(relative) + QStringLiteral(".tag"));
    };
    ASSERT_FALSE(copyAt("Downloads/Mixtape.mp3").isEmpty());
    EXPECT_EQ(tag("Music/Mixtape.mp3"), "Keep");
    EXPECT_EQ(tag("Documents/Tax Return.pdf"), "Keep");
    EXPECT_EQ(tag("Downloads/Mixtape.mp3"), "Trash");
    EXPECT_EQ(tag("Downloads/Tax Return (1).pdf"), "Trash");
    ASSERT_TRUE(app.screenshot(QStringLiteral("02-extra-copies-sheet.png")));
    ASSERT_TRUE(app.click(QStringLiteral("duplicateCleanupSheet.copy.") + copyAt("Downloads/Mixtape.mp3")));
    EXPECT_TRUE(AppDriver::waitFor([&] { return tag("Downloads/Mixtape.mp3") == "Keep"; }));
    // Choosing a new keeper sends the former one to the Trash, so the count on the button stays at
    // 3.
    EXPECT_EQ(tag("Music/Mixtape.mp3"), "Trash");
    EXPECT_EQ(tag("Desktop/Mixtape copy.mp3"), "Trash");
    EXPECT_EQ(app.text(QStringLiteral("duplicateCleanupSheet.confirm")), "Move 3 to Trash");
    ASSERT_TRUE(app.screenshot(QStringLiteral("03-downloads-copy-kept.png")));
    // The keyboard confirms the sheet here; the overlay's done button shows that the move has
    // ended.
    ASSERT_TRUE(app.key(QStringLiteral("Return")));
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(QStringLiteral("cleanupOverlay.done")); },
                                   std::chrono::seconds(60)));
    ASSERT_TRUE(app.screenshot(QStringLiteral("04-overlay-result.png")));
    ASSERT_TRUE(app.click(QStringLiteral("cleanupOverlay.done")));
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(QStringLiteral("largeFiles.filteredEmpty")); }));
    EXPECT_TRUE(AppDriver::waitFor([&] {
        return app.text(QStringLiteral("largeFiles.filteredEmptyMessage")) == "No duplicates of 5 MB or more.";
    })) << app.text(QStringLiteral("largeFiles.filteredEmptyMessage")).toStdString();
    ASSERT_TRUE(app.screenshot(QStringLiteral("05-no-sets-left.png")));
    // The disk is examined only after the app has stopped, so it cannot change files during the
    // checks.
    app.stop();

    // 3. Exactly the three extra copies are in the Trash, named where they were.
    const std::set<std::string> moved{path("Downloads/Tax Return (1).pdf"), path("Music/Mixtape.mp3"),
                                      path("Desktop/Mixtape copy.mp3")};
    const auto trash = home / ".local/share/Trash";
    std::set<std::string> trashed;
    for (const auto& info : fs::directory_iterator(trash / "info")) trashed.insert(trashInfoPath(info.path()));
    EXPECT_EQ(trashed, moved);
    // Counted apart from the info files, so a record without its file, or a file without its
    // record, is noticed.
    std::size_t stored = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(trash / "files")) ++stored;
    EXPECT_EQ(stored, 3u);
    const auto listed = run(QStringLiteral("trash-list"), {}, environment);
    ASSERT_EQ(listed.exitCode, 0) << listed.output.toStdString();
    std::set<std::string> listedPaths;
    // Taking everything from the third field on keeps the spaces in a path such as "Downloads/Tax
    // Return (1).pdf".
    for (const auto& line : listed.output.split('\n', Qt::SkipEmptyParts))
        listedPaths.insert(line.section(' ', 2).toStdString());  // "date time path"
    EXPECT_EQ(listedPaths, moved);

    // Taken before the walk below, which reads every file outside the Trash to hash it and could
    // move the access times.
    std::map<std::string, CopyFacts> kept;
    for (const std::string relative : {"Documents/Tax Return.pdf", "Downloads/Mixtape.mp3"})
        kept[relative] = copyFactsOf(home / relative);

    // Outside the Trash, one file of each content is left.
    std::map<std::string, int> digests;
    // An explicit iterator is needed so that the walk can step over the Trash, where the moved
    // copies would be counted as well.
    for (auto entry = fs::recursive_directory_iterator(home); entry != fs::recursive_directory_iterator(); ++entry) {
        if (entry->path() == trash) {
            entry.disable_recursion_pending();
            continue;
        }
        if (entry->is_regular_file() && !entry->is_symlink()) ++digests[extraCopiesDigest(readText(entry->path()))];
    }
    // A missing digest reads as 0, so losing the last copy fails just as a leftover extra does.
    EXPECT_EQ(digests[taxDigest], 1);
    EXPECT_EQ(digests[mixtapeDigest], 1);

    // The kept copies are the same files, read twice but never touched.
    for (const auto& [relative, after] : kept) {
        // The same inode shows that the file was left in place, not replaced by an equal copy.
        EXPECT_EQ(after.inode, before[relative].inode) << relative;
        EXPECT_TRUE(sameInstant(after.modified, before[relative].modified)) << relative;
        EXPECT_TRUE(sameInstant(after.accessed, before[relative].accessed))
            << relative << " was read with its access time moved to " << after.accessed.tv_sec;
        EXPECT_EQ(readText(home / relative), before[relative].bytes) << relative;
    }
    const auto clip = copyFactsOf(home / "Movies/Clip.mov");
    const auto link = copyFactsOf(home / "Documents/Clip link.mov");
    EXPECT_EQ(clip.inode, link.inode);
    // Still two names for one inode: neither was removed or turned into a file of its own.
    EXPECT_EQ(clip.links, 2u);
    EXPECT_EQ(readText(home / "Pictures/Clip.mov"), before["Pictures/Clip.mov"].bytes);

    const auto history = historyOf(home);
    ASSERT_TRUE(history.contains("entries")) << history.dump();
    // The three moves of one cleanup make a single entry in the history.
    EXPECT_EQ(history["entries"].size(), 1u);
}

}  // namespace
}  // namespace vantorel::e2e
