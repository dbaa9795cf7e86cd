/*
 * Runs the scan sources that ScanSources::live() hands out against a throwaway home folder and
 * checks what they stream or return. Each test sets up the TempHome before it asks for a source,
 * because most of these calls are given no home path and yet must find the files planted there.
 * Streams are pulled with next() until it gives no event, while the command line tool scan answers
 * with one finished result.
 */
#include <gtest/gtest.h>

#include "Services/Junk/ScanSources.h"
#include "ScanEvents.h"
#include "support/FakeSizing.h"
#include "support/TempHome.h"

using namespace vantorel;

TEST(ScanSources, LiveGeneralSourceStreamsTheJunkScanAndUnbuiltScannersEndAtOnce) {
    fixtures::TempHome home;
    home.makeMacStyleHome();
    home.makeFolder("Library/Caches/com.example.editor");
    fixtures::FakeSizing sizing;
    const auto sources = ScanSources::live();

    // Each call is a scan of its own.
    for (int run = 0; run < 2; ++run) {
        const auto events = fixtures::drain(sources.general(ScanAccess::full));
        // Compared as a set, so the order of the events is free; the one cache folder made above
        // must be the only path announced in either run.
        EXPECT_EQ(fixtures::announcedPaths(events),
                  (std::set<std::string>{home.path("Library/Caches/com.example.editor").string()}));
        EXPECT_EQ(fixtures::sizeEvents(events).size(), 1u);
    }
    EXPECT_FALSE(sources.fullAccessStep.has_value());
    // The very first next() gives nothing, so a caller's loop over this stream ends without seeing
    // an event.
    EXPECT_FALSE(sources.developer(ScanAccess::full).next().has_value());
    EXPECT_TRUE(sources.gitStatuses({home.home()}, {}).empty());
}

TEST(ScanSources, LiveLargeFileSourceWalksTheHomeWithTheGivenThresholds) {
    fixtures::TempHome home;
    home.makeMacStyleHome();
    // With the threshold of 32 KiB given below, the film of 64 KiB must be listed and the clip of
    // 1 KiB must not.
    home.writeFileOfSize("Movies/film.mov", 64 * 1024);
    home.writeFileOfSize("Movies/clip.mov", 1024);
    auto stream = ScanSources::live().largeFiles(32 * 1024, 0);
    std::vector<std::string> rows;
    std::optional<LargeFileScanSummary> summary;
    while (auto event = stream.next()) {
        if (auto* file = std::get_if<LargeFileScanEvents::File>(&*event)) rows.push_back(file->file->id);
        if (auto* finished = std::get_if<LargeFileScanEvents::Finished>(&*event)) summary = finished->summary;
    }
    EXPECT_EQ(rows, std::vector<std::string>{home.path("Movies/film.mov").string()});
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->minBytes, 32 * 1024);
    EXPECT_EQ(summary->checkedRoots.size(), 6u);
}

TEST(ScanSources, LiveCommandLineToolSourceScansTheHomeFolder) {
    fixtures::TempHome home;
    const auto program = home.writeFile(".acme/bin/acme", "#!/bin/sh\n");
    // The owner's execute bit is set by hand, since a written script would otherwise be plain text
    // to the system.
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    home.makeSymlink(".local/bin/acme", program);
    fixtures::FakeSizing sizing;
    const auto result = ScanSources::live().commandLineTools({});
    ASSERT_EQ(result.standalone.size(), 1u);
    EXPECT_EQ(result.standalone[0].name(), "acme");
    // The script itself is 10 bytes long, so the 4096 expected here is not its length.
    EXPECT_EQ(result.standalone[0].sizeBytes, 4096);
    EXPECT_TRUE(result.managed.empty());
}
