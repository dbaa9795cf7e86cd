/*
 * Exercises the settings store in memory and on disk, and the date text it relies on. The
 * in-memory tests cover the order in which values answer, typed reads and observers. The file
 * tests let one store write inside a temporary home and then open a second one on the same path,
 * so they judge what reached the disk and not what the first store remembers. The last test covers
 * parsing and formatting of dates alone.
 */
#include <gtest/gtest.h>

#include "Platform/AtomicFile.h"
#include "Platform/IsoDate.h"
#include "Platform/UserDefaults.h"
#include "support/TempHome.h"

using namespace vantorel;

TEST(UserDefaults, RegisteredDefaultsAnswerUntilAValueIsSet) {
    InMemoryUserDefaults defaults;
    defaults.registerDefaults({{"startup.showMenuBarIcon", true}});
    EXPECT_EQ(defaults.boolValue("startup.showMenuBarIcon"), true);
    defaults.set("startup.showMenuBarIcon", false);
    EXPECT_EQ(defaults.boolValue("startup.showMenuBarIcon"), false);
    // Removal drops the set value only, so the registered true answers again.
    defaults.remove("startup.showMenuBarIcon");
    EXPECT_EQ(defaults.boolValue("startup.showMenuBarIcon"), true);
}

TEST(UserDefaults, TypedReadsRefuseValuesOfAnotherType) {
    InMemoryUserDefaults defaults;
    defaults.set("a", "text");
    EXPECT_FALSE(defaults.integerValue("a"));
    EXPECT_FALSE(defaults.boolValue("a"));
    EXPECT_EQ(defaults.stringValue("a"), "text");
    EXPECT_FALSE(defaults.dateValue("a"));
    // Unlike integerValue, which gives an empty optional, integer answers 0 for a key without a
    // value.
    EXPECT_EQ(defaults.integer("missing"), 0);
}

TEST(UserDefaults, ObserversHearEveryChange) {
    InMemoryUserDefaults defaults;
    std::vector<std::string> heard;
    int id = defaults.addObserver([&](const std::string& key) { heard.push_back(key); });
    defaults.set("x", 1);
    // Setting an equal value still notifies, hence two entries for "x"; "y" comes after the
    // observer is gone.
    defaults.set("x", 1);
    defaults.removeObserver(id);
    defaults.set("y", 2);
    EXPECT_EQ(heard, (std::vector<std::string>{"x", "x"}));
}

TEST(UserDefaults, FileDefaultsSurviveAReloadAndKeepAnUnreadableFileAside) {
    fixtures::TempHome home;
    auto file = home.path("config/defaults.json");
    {
        FileUserDefaults defaults(file);
        defaults.setDate("install.firstSeenAt", *parseIsoDate("2026-01-02T03:04:05Z"));
        defaults.set("n", 7);
    }
    FileUserDefaults reloaded(file);
    EXPECT_EQ(reloaded.integerValue("n"), 7);
    EXPECT_EQ(isoDateString(*reloaded.dateValue("install.firstSeenAt")), "2026-01-02T03:04:05Z");

    home.writeFile("config/defaults.json", "{not json");
    {
        FileUserDefaults broken(file);
        EXPECT_FALSE(broken.integerValue("n"));
        // This save must not destroy the broken text: afterwards it is found, unchanged, in
        // exactly one file beside the new one.
        broken.set("m", 1);
    }
    int asideCount = 0;
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path()))
        if (entry.path().filename().string().starts_with("defaults.json.unreadable-")) {
            ++asideCount;
            EXPECT_EQ(AtomicFile::read(entry.path()), "{not json");
        }
    EXPECT_EQ(asideCount, 1);
}

TEST(UserDefaults, AFileThatIsThereButCannotBeReadIsNeverWrittenOver) {
    fixtures::TempHome home;
    const auto file = home.path("config/defaults.json");
    std::filesystem::create_directories(file.parent_path());
    // A link to itself: present, yet no read succeeds (as a file of another
    // owner would be for the user).
    std::filesystem::create_symlink(file.filename(), file);
    {
        FileUserDefaults defaults(file);
        defaults.set("m", 1);
    }
    std::vector<std::filesystem::path> aside;
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path()))
        if (entry.path() != file) aside.push_back(entry.path());
    ASSERT_EQ(aside.size(), 1u);
    // The link itself was moved aside, neither followed nor copied, and its relative target is
    // unchanged. That freed the name for a new file holding "m".
    EXPECT_TRUE(std::filesystem::is_symlink(aside[0]));
    EXPECT_EQ(std::filesystem::read_symlink(aside[0]), file.filename());
    EXPECT_EQ(FileUserDefaults(file).integerValue("m"), 1);
}

TEST(UserDefaults, AValueTheFileCannotHoldIsRefusedAlone) {
    fixtures::TempHome home;
    const auto file = home.path("config/defaults.json");
    FileUserDefaults defaults(file);
    defaults.set("before", 1);
    // A lone \xe9 byte is not valid UTF-8, so JSON cannot carry it. Only this value is dropped;
    // had it stayed in memory, it could have spoiled the later save of "after".
    EXPECT_NO_THROW(defaults.set("notText", std::string("caf\xe9")));
    EXPECT_FALSE(defaults.object("notText"));
    EXPECT_NO_THROW(defaults.set("after", 2));
    FileUserDefaults reloaded(file);
    EXPECT_EQ(reloaded.integerValue("before"), 1);
    EXPECT_EQ(reloaded.integerValue("after"), 2);
    EXPECT_FALSE(reloaded.object("notText"));
}

TEST(IsoDate, FormatsWholeSecondsInUtcAndParsesOffsets) {
    auto date = parseIsoDate("2026-12-13T07:11:01.750Z");
    ASSERT_TRUE(date);
    // The .750 is cut off, not rounded up to the next second.
    EXPECT_EQ(isoDateString(*date), "2026-12-13T07:11:01Z");
    EXPECT_EQ(parseIsoDate("2026-12-13T09:11:01+02:00"), parseIsoDate("2026-12-13T07:11:01Z"));
    // Refused are empty text, month 13, a 30th of February, a time without an offset, and plain
    // words.
    for (const char* bad : {"", "2026-13-01T00:00:00Z", "2026-02-30T00:00:00Z", "2026-12-13T07:11:01", "yesterday"})
        EXPECT_FALSE(parseIsoDate(bad)) << bad;
}
