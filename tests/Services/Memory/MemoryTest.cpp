/*
 * Checks the memory figures and the list of apps that can be asked to quit against made-up kernel
 * files. Each test writes a small meminfo table or process folders into a temporary home and
 * passes them in, so the results do not depend on what is running. The one exception is the
 * physical size when the table cannot be read, which comes from the machine itself.
 */
#include <gtest/gtest.h>

#include "Services/Memory/MemoryFigures.h"
#include "Services/Memory/QuittableApps.h"
#include "support/TempHome.h"

using namespace vantorel;
namespace fs = std::filesystem;

TEST(MemoryFigures, ReadsTheKernelsTableInBytes) {
    fixtures::TempHome temp;
    const auto table = [&](const std::string& text) { return temp.writeFile("meminfo", text); };
    using Figures = std::vector<MemoryFigures::Figure>;

    auto figures =
        MemoryFigures::read(table("MemTotal:       16318412 kB\nMemFree:         1024 kB\n"
                                  "MemAvailable:    9000000 kB\nZswap:             512 kB\n"));
    // The table counts in units of 1024 bytes. The first figure comes to 16,710,053,888, too large
    // for 32 bits, hence the ULL. MemAvailable is in the table but must not appear or stand in for
    // the free pages.
    EXPECT_EQ(figures.figures(), (Figures{{"Physical memory", 16318412ULL * 1024},
                                          {"Free pages", 1024ULL * 1024},
                                          {"Compressed", 512ULL * 1024}}));

    // A kernel without a compressed pool shows no "Compressed".
    figures = MemoryFigures::read(table("MemTotal: 2048 kB\nMemFree: 4 kB\n"));
    EXPECT_EQ(figures.figures(), (Figures{{"Physical memory", 2048ULL * 1024}, {"Free pages", 4096}}));

    // Unreadable: the machine's own size stands alone.
    figures = MemoryFigures::read(temp.path("missing"));
    EXPECT_FALSE(figures.snapshot);
    ASSERT_EQ(figures.figures().size(), 1u);
    EXPECT_EQ(figures.figures()[0].label, "Physical memory");
    EXPECT_GT(figures.physical, 0u);
}

TEST(QuittableApps, ListsBundleAndBusAppsByPlainNameOrder) {
    fixtures::TempHome temp;
    // Builds what the list reads of a process: an exe link, which may point at nothing, and a comm
    // file that ends in a newline as the kernel's does. An empty command leaves comm out.
    const auto process = [&](std::int32_t pid, const std::string& executable, const std::string& command) {
        const auto folder = temp.makeFolder(temp.base().string() + "/proc/" + std::to_string(pid));
        fs::create_symlink(executable, folder / "exe");
        if (!command.empty()) temp.writeFile(folder.string() + "/comm", command + "\n");
        return ProcessTable::Entry{pid, folder};
    };
    const std::vector<ProcessTable::Entry> processes{
        process(10, "/Applications/apple.app/Contents/MacOS/apple", "apple"),
        process(11, "/usr/bin/daemon", "daemon"),   // neither bundle nor bus app
        process(12, "/usr/bin/zed-editor", "Zed"),  // a bus app
        process(13, "/usr/bin/nameless", ""),       // a bus app without a name
        process(14, "/Applications/Twin.app/Contents/MacOS/a", "a"),
        process(15, "/Applications/Twin.app/Contents/MacOS/b", "b"),
        process(16, "/Applications/Brisklet.app/Contents/MacOS/Vantorel", "Vantorel"),  // this one
        process(17, "/usr/bin/nautilus", "nautilus"),                                   // the file manager
    };
    const QuittableApps::Session session{{12, 13, 17}, 17, 16};
    const auto apps = QuittableApps::list(processes, session);
    std::vector<std::pair<std::int32_t, std::string>> shown;
    for (const auto& app : apps) shown.emplace_back(app.pid, app.shownName());
    // Names compare by plain character value, so "Zed" comes before "apple". The two Twins keep 14
    // before 15. Process 17 is on the bus and still left out, as it is the file manager.
    EXPECT_EQ(shown, (std::vector<std::pair<std::int32_t, std::string>>{
                         {13, "Application"}, {14, "Twin"}, {15, "Twin"}, {12, "Zed"}, {10, "apple"}}));
}
