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
        EXPECT_EQ(fixtures::announcedPaths(events),
                  (std::set<std::string>{home.path("Library/Caches/com.example.editor").string()}));
        EXPECT_EQ(fixtures::sizeEvents(events).size(), 1u);
    }
    EXPECT_FALSE(sources.fullAccessStep.has_value());
    EXPECT_FALSE(sources.developer(ScanAccess::full).next().has_value());
    EXPECT_FALSE(sources.largeFiles(0, 0).next().has_value());
    EXPECT_TRUE(sources.gitStatuses({home.home()}, {}).empty());
}
