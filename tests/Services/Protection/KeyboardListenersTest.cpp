/*
 * Checks the report of processes that hold a keyboard device open, using made-up process and
 * device tables in a temporary folder. Each test fills the tables, then compares the whole text
 * returned for them. A process counts through its descriptor links to event devices, and a device
 * counts as a keyboard through its key capability mask.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include "Services/Protection/KeyboardListeners.h"
#include "support/TempHome.h"

using namespace vantorel;
namespace fs = std::filesystem;

namespace {

// The key capabilities of a real laptop keyboard and of a mouse.
constexpr auto keyboardKeys = "402000000 3803078f800d001 feffffdfffefffff fffffffffffffffe";
// The lowest keys are in the last word, which is zero here, so no letter key is set.
constexpr auto mouseKeys = "1f0000 0 0 0 0";

// A process and device table of our own.
struct Tables {
    // Must come before the two folders, which are created inside it as the members are built.
    fixtures::TempHome temp;
    fs::path proc = temp.makeFolder(temp.base().string() + "/proc");
    fs::path sys = temp.makeFolder(temp.base().string() + "/sys");

    void device(int number, const std::string& keys) {
        temp.writeFile(sys.string() + "/class/input/event" + std::to_string(number) + "/device/capabilities/key",
                       keys + "\n");
    }
    // Lays out one process as links for its descriptors and executable plus a name file, and
    // returns its folder. An empty command leaves the name file out. The links may dangle, since
    // their target text is what names a device.
    fs::path process(int pid, const std::string& command, const std::vector<int>& devices,
                     const std::string& executable = "/usr/bin/tool") {
        const auto folder = temp.makeFolder(proc.string() + "/" + std::to_string(pid) + "/fd");
        int fd = 3;
        for (const int device : devices)
            fs::create_symlink("/dev/input/event" + std::to_string(device), folder / std::to_string(fd++));
        fs::create_symlink("/dev/null", folder / "0");
        if (!command.empty()) temp.writeFile(folder.parent_path().string() + "/comm", command + "\n");
        fs::create_symlink(executable, folder.parent_path() / "exe");
        return folder.parent_path();
    }
    std::string check() const { return KeyboardListeners::check({proc, sys, ::getuid()}); }
};

}  // namespace

// Processes are added out of order and must come back by number: 40, 300, 900. Sorting the folder
// names as text would put 300 before 40.
TEST(KeyboardListeners, ListsEachProcessReadingAKeyboardOnceInProcessOrder) {
    Tables tables;
    tables.device(2, keyboardKeys);
    tables.device(5, mouseKeys);
    tables.process(900, "typist", {2, 2});  // two descriptors on one keyboard
    // The expected name is that of the application bundle in the executable's path, not the
    // command "kl".
    tables.process(40, "kl", {5, 2}, "/Applications/Key Logger.app/Contents/MacOS/kl");
    tables.process(77, "pointer", {5});
    tables.process(300, "", {2});  // no name to read
    tables.process(12, "quiet", {});
    const auto stranger = tables.process(500, "theirs", {2});
    ::chown(stranger.c_str(), ::getuid() + 1000, 0);
    // A plain file whose name is not a number must be passed over.
    tables.temp.writeFile(tables.proc.string() + "/self-status", "not a process");

    EXPECT_EQ(tables.check(),
              "Active keyboard listeners. Some may be legitimate.\n"
              "Key Logger (PID 40)\n"
              "Process (PID 300)\n"
              "typist (PID 900)");
}

TEST(KeyboardListeners, SaysWhenNoneIsFoundOrTheTableCannotBeRead) {
    Tables tables;
    tables.device(5, mouseKeys);
    tables.process(77, "pointer", {5});
    // Event 9 has no capability file, so it cannot be shown to be a keyboard and the process is
    // not reported.
    tables.process(78, "unknown device", {9});
    EXPECT_EQ(tables.check(),
              "No program of yours reads a keyboard device directly. Programs that listen through the display "
              "server can't be seen here.");
    // A table that cannot be read has its own message, so it is not mistaken for finding no
    // listener.
    EXPECT_EQ(KeyboardListeners::check({tables.proc / "missing", tables.sys, ::getuid()}),
              "The system could not list keyboard listeners.");
}

TEST(KeyboardListeners, LetterKeysMustAllBePresent) {
    EXPECT_TRUE(KeyboardListeners::hasLetterKeys(keyboardKeys));
    EXPECT_TRUE(KeyboardListeners::hasLetterKeys("7fffffffffffe"));   // keys 1 to 50
    // Dropping the top bit of the mask above leaves keys 1 to 49, and one missing letter is enough
    // to refuse it.
    EXPECT_FALSE(KeyboardListeners::hasLetterKeys("3fffffffffffe"));  // no M (50)
    EXPECT_FALSE(KeyboardListeners::hasLetterKeys(mouseKeys));
    // Empty or non-hexadecimal text counts as having no letter keys and must not throw.
    EXPECT_FALSE(KeyboardListeners::hasLetterKeys(""));
    EXPECT_FALSE(KeyboardListeners::hasLetterKeys("zz"));
}
