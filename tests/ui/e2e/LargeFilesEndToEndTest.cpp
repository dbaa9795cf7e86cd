/*
 * Drives the real window through finding large files, moving two of them to the trash and looking
 * for duplicates, then compares the disk with facts recorded beforehand. The helpers at the top
 * build a valid PNG of a predictable size byte by byte, so that a picture with a thumbnail can
 * take part in the ordering by size. The test records bytes, inodes and times before the
 * application starts and stops it before looking at the results: the trash, the untouched files,
 * the saved settings and the history. The picture's access time has to be checked before its bytes
 * are read again.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QTest>

#include <array>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "EndToEndSupport.h"
#include "support/FixtureTree.h"

namespace vantorel::e2e {
namespace {

class LargeFilesEndToEnd : public EndToEnd {};

// ---- A real PNG without an image library: stored deflate blocks ----------

uint32_t largeFilesCrc(const std::string& bytes, uint32_t crc = 0xffffffffu) {
    // Built once, on the first call: entry n is the remainder of the single byte n, so the loop
    // below handles a whole byte per step instead of eight bits.
    static const auto table = [] {
        std::array<uint32_t, 256> made{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320u ^ (c >> 1) : c >> 1;
            made[n] = c;
        }
        return made;
    }();
    // The running value is returned without the final inversion, which the caller has to apply;
    // this way a result could also be passed back in as crc to continue over more bytes.
    for (const unsigned char byte : bytes) crc = table[(crc ^ byte) & 0xff] ^ (crc >> 8);
    return crc;
}

// PNG and the zlib trailer store numbers with the highest byte first, whatever the machine's own
// order: 1560 is 0x618 and becomes 00 00 06 18.
void appendBigEndian(std::string& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xff));
}

// The length counts the data alone, while the checksum covers the type and the data. A chunk
// therefore adds 12 bytes to its data: four each for length, type and checksum.
void appendChunk(std::string& png, const char* type, const std::string& data) {
    appendBigEndian(png, static_cast<uint32_t>(data.size()));
    const std::string typed = std::string(type) + data;
    png += typed;
    appendBigEndian(png, largeFilesCrc(typed) ^ 0xffffffffu);
}

// An RGB image of random pixels, which no compression could shrink anyway.
std::string randomPixelsPNG(uint32_t width, uint32_t height, unsigned seed) {
    std::mt19937 random(seed);
    std::string raw;
    // Each row is one filter byte followed by three bytes per pixel. For 1560 by 1560 that makes
    // 1560 * 4681 = 7,302,360 bytes.
    raw.reserve(std::size_t(height) * (width * 3 + 1));
    for (uint32_t y = 0; y < height; ++y) {
        raw.push_back('\0');  // no filter
        for (uint32_t x = 0; x < width * 3; ++x) raw.push_back(static_cast<char>(random() & 0xff));
    }
    std::string deflated = "\x78\x01";
    uint32_t a = 1;
    uint32_t b = 0;
    // The Adler-32 sums run over the uncompressed rows, not over the blocks written below.
    // Reducing both at every step keeps them under 65521, so they cannot overflow and each fits
    // its 16-bit half of the trailer.
    for (const unsigned char byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    // A stored block holds at most 65535 bytes, the largest value its 16-bit length can carry. The
    // 7,302,360 bytes of the test picture need 112 blocks, the last with 27,975 bytes. Without any
    // rows no block would be written, so the image must not be empty.
    for (std::size_t at = 0; at < raw.size(); at += 65535) {
        const auto length = static_cast<uint16_t>(std::min<std::size_t>(65535, raw.size() - at));
        // Only the block that reaches the end of the data is marked as final; a decoder stops
        // there and expects the checksum next.
        deflated.push_back(at + length == raw.size() ? '\x01' : '\x00');
        // Unlike the other numbers here, the block length goes low byte first, followed by its
        // complement as a check: 27,975 is 0x6D47 and becomes 47 6D B8 92. The masks drop the
        // upper bits that ~ sets when it widens length to int.
        deflated.push_back(static_cast<char>(length & 0xff));
        deflated.push_back(static_cast<char>(length >> 8));
        deflated.push_back(static_cast<char>(~length & 0xff));
        deflated.push_back(static_cast<char>((~length >> 8) & 0xff));
        deflated.append(raw, at, length);
    }
    appendBigEndian(deflated, (b << 16) | a);

    std::string png = "\x89PNG\r\n\x1a\n";
    std::string header;
    appendBigEndian(header, width);
    appendBigEndian(header, height);
    // The explicit count is needed because the text contains zero bytes; without it the string
    // would end after the first two.
    header += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB
    appendChunk(png, "IHDR", header);
    appendChunk(png, "IDAT", deflated);
    appendChunk(png, "IEND", {});
    return png;
}

struct FileFacts {
    std::string bytes;
    ino_t inode = 0;
    timespec modified{};
    timespec accessed{};
};

// Times and identity first: reading the bytes afterwards cannot disturb them.
FileFacts statOf(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return {{}, status.st_ino, status.st_mtim, status.st_atim};
}

// Compared down to the nanosecond, so a time that is rewritten within the same second still counts
// as moved.
bool sameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

TEST_F(LargeFilesEndToEnd, TwoLargeFilesGoToTheTrashAfterLoweringTheSizeThresholdTwice) {
    const auto runFolder = freshRunFolder("large-files");
    const auto home = runFolder / "home";
    fixtures::FixtureTree tree(home);
    constexpr int64_t mebibyte = 1'048'576;
    const std::map<std::string, int64_t> plain{{"Movies/Holiday 2023.mov", 9 * mebibyte},
                                               {"Downloads/ubuntu.iso", 8 * mebibyte},
                                               {"Documents/Report.pdf", 7 * mebibyte},
                                               {"Music/short.mp3", 1 * mebibyte}};
    unsigned seed = 11;
    // The map is walked in the order of its keys, so the seeds are fixed from run to run: the
    // report gets 11, the .iso 12, the .mov 13 and the .mp3 14. Each file has a seed of its own,
    // in keeping with the duplicate finder having to come up empty later.
    for (const auto& [relative, size] : plain) tree.writePatternedFile(relative, size, seed++);
    fs::create_directories(home / "Pictures");
    // About 7 MB of pixels: above 5 MB, below the .mov.
    std::ofstream(home / "Pictures/Beach.png", std::ios::binary) << randomPixelsPNG(1560, 1560, 7);
    const std::vector<std::string> all{"Movies/Holiday 2023.mov", "Downloads/ubuntu.iso", "Documents/Report.pdf",
                                       "Pictures/Beach.png", "Music/short.mp3"};
    std::map<std::string, FileFacts> before;
    // The bytes are read before any time is set, because reading may itself move the access time
    // that is recorded afterwards.
    for (const auto& relative : all) before[relative].bytes = readText(home / relative);
    // On a file system mounted with relatime, a read updates an access time that is more than a
    // day old. An age of 400 days makes an ordinary read by the application visible there.
    const auto longAgo = std::chrono::system_clock::now() - std::chrono::hours(24 * 400);
    for (const auto& relative : all) {
        tree.setModificationTime(relative, longAgo);
        tree.setAccessTime(relative, longAgo);
        auto facts = statOf(home / relative);
        facts.bytes = before[relative].bytes;
        before[relative] = facts;
    }
    const auto movie = (home / "Movies/Holiday 2023.mov").string();
    const auto iso = (home / "Downloads/ubuntu.iso").string();
    const auto png = (home / "Pictures/Beach.png").string();

    AppDriver::makeReturningUser(home);
    AppDriver app(runFolder);
    const auto environment = app.environment(home);
    ASSERT_TRUE(app.start(QStringLiteral(VANTOREL_EXECUTABLE), {}, environment)) << app.output().toStdString();
    ASSERT_TRUE(hasSidebar(app)) << "the window opened without its sidebar";

    // 1. Nothing at 100 MB, nor at 50 MB; four rows at 5 MB, largest first.
    ASSERT_TRUE(app.click(QStringLiteral("nav.largeFiles")));
    ASSERT_TRUE(
        AppDriver::waitFor([&] { return app.isShown(QStringLiteral("largeFilesView")); }, std::chrono::seconds(10)));
    const auto tryLower = QStringLiteral("largeFiles.tryLower");
    // The button's text tells which threshold has been scanned: it offers the next lower one, so
    // "Try 50 MB" belongs to the empty result at 100 MB.
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.text(tryLower) == "Try 50 MB" && app.isShown(tryLower); },
                                   std::chrono::seconds(90)))
        << app.text(tryLower).toStdString();
    EXPECT_EQ(app.text(QStringLiteral("largeFiles.emptyTitle")), "No Large Files Found");
    ASSERT_TRUE(app.screenshot(QStringLiteral("00-nothing-at-100-mb.png")));
    ASSERT_TRUE(app.click(tryLower));
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.text(tryLower) == "Try 5 MB" && app.isShown(tryLower); },
                                   std::chrono::seconds(90)))
        << app.text(tryLower).toStdString();
    ASSERT_TRUE(app.screenshot(QStringLiteral("01-nothing-at-50-mb.png")));
    ASSERT_TRUE(app.click(tryLower));

    const auto row = [](const std::string& path) {
        return QStringLiteral("largeFileRow.") + QString::fromStdString(path);
    };
    // The largest and the smallest expected row are both awaited, so the absence of the 1 MiB file
    // is judged on a filled list.
    ASSERT_TRUE(
        AppDriver::waitFor([&] { return app.isShown(row(movie)) && app.isShown(row(png)); }, std::chrono::seconds(90)));
    EXPECT_FALSE(app.isShown(row((home / "Music/short.mp3").string())));
    // Largest first: the rows stand top to bottom by size.
    std::vector<std::string> order{movie, iso, (home / "Documents/Report.pdf").string(), png};
    // Starts below zero so that a first row at y = 0 still counts as lower than the one before it.
    double lastY = -1;
    for (const auto& path : order) {
        const auto found = app.find(row(path));
        ASSERT_TRUE(found.has_value()) << path;
        const double y = found->value("y").toDouble();
        EXPECT_GT(y, lastY) << path;
        lastY = y;
    }
    EXPECT_TRUE(AppDriver::waitFor([&] { return app.isShown(row(png) + QStringLiteral(".thumbnail")); }))
        << "the picture shows no thumbnail";
    EXPECT_TRUE(AppDriver::waitFor([&] { return app.text(QStringLiteral("subtitle")).startsWith("4 files"); }))
        << app.text(QStringLiteral("subtitle")).toStdString();
    ASSERT_TRUE(app.screenshot(QStringLiteral("02-four-rows.png")));

    // 2. Tick the .mov and the .iso; the header offers them, the sheet lists the .mov first.
    ASSERT_TRUE(app.click(row(movie) + QStringLiteral(".check")));
    ASSERT_TRUE(app.click(row(iso) + QStringLiteral(".check")));
    const auto primary = QStringLiteral("header.primaryButton");
    EXPECT_TRUE(AppDriver::waitFor([&] {
        return app.text(primary).contains(QLatin1String("Delete Selected")) &&
               app.text(QStringLiteral("actionSuffix")).contains(QLatin1String("17.8 MB"));
    })) << app.text(primary).toStdString()
        << app.text(QStringLiteral("actionSuffix")).toStdString();
    ASSERT_TRUE(app.screenshot(QStringLiteral("03-two-ticked.png")));
    ASSERT_TRUE(app.click(primary));
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(QStringLiteral("largeFileDeletionSheet")); }));
    EXPECT_EQ(app.text(QStringLiteral("largeFileDeletionSheet.confirm")), "Move 2 to Trash");
    EXPECT_EQ(app.text(QStringLiteral("largeFileDeletionSheet.file.0.name")), "Holiday 2023.mov");
    EXPECT_EQ(app.text(QStringLiteral("largeFileDeletionSheet.file.1.name")), "ubuntu.iso");
    ASSERT_TRUE(app.screenshot(QStringLiteral("04-trash-sheet.png")));
    ASSERT_TRUE(app.key(QStringLiteral("Return")));
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(QStringLiteral("cleanupOverlay.done")); },
                                   std::chrono::seconds(60)));
    ASSERT_TRUE(app.screenshot(QStringLiteral("05-overlay-result.png")));
    ASSERT_TRUE(app.click(QStringLiteral("cleanupOverlay.done")));
    ASSERT_TRUE(AppDriver::waitFor([&] { return !app.isShown(QStringLiteral("cleanupOverlay")); }));
    // The rows may leave the list after the overlay has closed, so their absence is awaited; the
    // two remaining rows are checked only then.
    ASSERT_TRUE(AppDriver::waitFor([&] { return !app.isShown(row(movie)) && !app.isShown(row(iso)); }));
    EXPECT_TRUE(app.isShown(row(png)));
    EXPECT_TRUE(app.isShown(row((home / "Documents/Report.pdf").string())));
    ASSERT_TRUE(app.screenshot(QStringLiteral("06-two-rows-left.png")));

    // The sidebar's Duplicate File Finder opens the same tab on duplicate sets only: none here.
    ASSERT_TRUE(app.click(QStringLiteral("shortcut.duplicates")));
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(QStringLiteral("largeFiles.filteredEmpty")); }));
    EXPECT_TRUE(AppDriver::waitFor([&] {
        return app.text(QStringLiteral("largeFiles.filteredEmptyMessage")) == "No duplicates of 5 MB or more.";
    })) << app.text(QStringLiteral("largeFiles.filteredEmptyMessage")).toStdString();
    const auto allChip = app.find(QStringLiteral("largeFilesChip.all"));
    ASSERT_TRUE(allChip.has_value());
    EXPECT_FALSE(allChip->value("enabled").toBool()) << "every chip waits while only duplicates show";
    EXPECT_FALSE(app.isShown(QStringLiteral("largeFiles.deleteExtraCopies")));
    EXPECT_TRUE(AppDriver::waitFor([&] { return app.text(QStringLiteral("subtitle")).startsWith("0 files"); }))
        << app.text(QStringLiteral("subtitle")).toStdString();
    ASSERT_TRUE(app.screenshot(QStringLiteral("07-duplicate-finder.png")));
    // Stopped before the disk is examined, so the application cannot change files while they are
    // being compared.
    app.stop();

    // 3. The picture's access time stands although its thumbnail was drawn.
    const auto pictureAfter = statOf(home / "Pictures/Beach.png");
    EXPECT_TRUE(sameTime(pictureAfter.accessed, before["Pictures/Beach.png"].accessed))
        << "access time moved to " << pictureAfter.accessed.tv_sec;

    // Exactly the two moved files are in the home Trash, named where they were.
    const auto trash = home / ".local/share/Trash";
    std::set<std::string> trashed;
    for (const auto& info : fs::directory_iterator(trash / "info")) {
        const auto original = trashInfoPath(info.path());
        trashed.insert(original);
        // Each record in info belongs to the file of the same name in files, without the last
        // extension: ubuntu.iso.trashinfo leads to ubuntu.iso.
        const auto stored = trash / "files" / info.path().stem();
        ASSERT_TRUE(fs::exists(stored)) << stored;
        const auto relative = fs::path(original).lexically_relative(home).string();
        // Checked before the lookup below, since indexing the map with an unknown path would
        // quietly add an empty entry.
        ASSERT_TRUE(before.contains(relative)) << original;
        EXPECT_EQ(readText(stored), before[relative].bytes) << original;
    }
    EXPECT_EQ(trashed, (std::set<std::string>{movie, iso}));
    // Counted separately, because the loop over the records would not notice a stored file that
    // has no record.
    std::size_t storedCount = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(trash / "files")) ++storedCount;
    EXPECT_EQ(storedCount, 2u);
    const auto listed = run(QStringLiteral("trash-list"), {}, environment);
    ASSERT_EQ(listed.exitCode, 0) << listed.output.toStdString();
    std::set<std::string> listedPaths;
    // Takes everything from the third field on, not just that field, so the space in "Holiday
    // 2023.mov" does not cut the path short.
    for (const auto& line : listed.output.split('\n', Qt::SkipEmptyParts))
        listedPaths.insert(line.section(' ', 2).toStdString());  // "date time path"
    EXPECT_EQ(listedPaths, trashed);

    // The other three are untouched: same inode, same modification time, same bytes.
    for (const std::string relative : {"Documents/Report.pdf", "Pictures/Beach.png", "Music/short.mp3"}) {
        const auto after = statOf(home / relative);
        // The same inode shows that the file was left in place rather than replaced by an equal
        // copy.
        EXPECT_EQ(after.inode, before[relative].inode) << relative;
        EXPECT_TRUE(sameTime(after.modified, before[relative].modified)) << relative;
        EXPECT_EQ(readText(home / relative), before[relative].bytes) << relative;
    }
    EXPECT_FALSE(fs::exists(movie));
    EXPECT_FALSE(fs::exists(iso));

    // Parsing without exceptions turns malformed text into a discarded value, which then fails the
    // is_object check instead of throwing.
    const auto defaults =
        nlohmann::json::parse(readText(home / ".config/local.vantorel.app/defaults.json"), nullptr, false);
    ASSERT_TRUE(defaults.is_object()) << defaults.dump();
    // The threshold reached by lowering it twice has been saved as the plain number 5.
    EXPECT_EQ(defaults.value("filter.largeFiles.size", nlohmann::json()), 5) << defaults.dump();
    const auto history = historyOf(home);
    ASSERT_TRUE(history.contains("entries")) << history.dump();
    // Both files went in one confirmed deletion, so they share a single history entry.
    EXPECT_EQ(history["entries"].size(), 1u);
}

}  // namespace
}  // namespace vantorel::e2e
