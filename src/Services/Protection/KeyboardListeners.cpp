/*
 * Finds one user's processes that hold a letter keyboard's event device open, by joining two
 * kernel tables. check() takes the process list, openEventDevices() reads the links in each
 * process's fd folder, and hasLetterKeys() judges each device by its capability words under the
 * sys root. Verdicts are cached per device for the length of one call, since several processes may
 * hold the same one.
 */
#include "Services/Protection/KeyboardListeners.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <map>
#include <set>
#include <sstream>
#include <unistd.h>
#include <vector>

#include "Platform/ProcessTable.h"
#include "Utilities/TextFiles.h"

namespace vantorel::KeyboardListeners {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view header = "Active keyboard listeners. Some may be legitimate.";
constexpr auto noneFound =
    "No program of yours reads a keyboard device directly. Programs that listen through the display server can't be "
    "seen here.";
constexpr auto couldNotList = "The system could not list keyboard listeners.";
constexpr auto unnamed = "Process";

// The kernel's key codes of the 26 letters.
constexpr std::array<int, 26> letterKeys{30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                         49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

constexpr std::string_view devicePrefix = "/dev/input/event";

// The event devices ("event3") a process holds open.
std::set<std::string> openEventDevices(const fs::path& process) {
    std::set<std::string> devices;
    std::error_code error;
    // A process may exit or refuse access while it is being listed. The loop then ends, and the
    // devices found so far still count.
    for (fs::directory_iterator fd(process / "fd", error), end; !error && fd != end; fd.increment(error)) {
        std::error_code linkError;
        const auto target = fs::read_symlink(fd->path(), linkError).native();
        if (linkError || !target.starts_with(devicePrefix)) continue;
        const auto number = target.substr(devicePrefix.size());
        // "/dev/input/event3" gives "event3". Demanding digits drops targets with a suffix such as
        // " (deleted)" and keeps slashes out of a name that later becomes part of a path.
        if (!number.empty() && std::all_of(number.begin(), number.end(), ::isdigit)) devices.insert("event" + number);
    }
    return devices;
}

}  // namespace

Roots Roots::live() {
    return Roots{"/proc", "/sys", ::getuid()};
}

bool hasLetterKeys(const std::string& capabilities) {
    std::vector<std::uint64_t> words;
    std::istringstream stream(capabilities);
    std::string word;
    while (stream >> word) {
        std::uint64_t value = 0;
        const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value, 16);
        // A word must be hexadecimal to its last character and fit 64 bits. "0x1f" stops at the x
        // and rejects the whole text.
        if (error != std::errc() || end != word.data() + word.size()) return false;
        words.push_back(value);
    }
    // The last word holds keys 0 to 63.
    return std::all_of(letterKeys.begin(), letterKeys.end(), [&](int key) {
        // Words are counted from the end: with three words, key 30 has index 0 and tests bit 30 of
        // words[2]. Empty text yields no words, so the size test fails and the answer is false.
        const auto index = static_cast<std::size_t>(key / 64);
        return index < words.size() && ((words[words.size() - 1 - index] >> (key % 64)) & 1U) != 0;
    });
}

std::string check(const Roots& roots) {
    const auto processes = ProcessTable::ownedBy(roots.proc, roots.user);
    if (!processes) return couldNotList;
    std::map<std::string, bool> keyboards;  // by device, read once
    const auto isKeyboard = [&](const std::string& device) {
        // The entry starts as false, so a device whose capabilities can't be read stays a
        // non-keyboard and is not tried again.
        auto [found, inserted] = keyboards.try_emplace(device, false);
        if (inserted) {
            const auto capabilities =
                readFileBytes((roots.sys / "class/input" / device / "device/capabilities/key").string());
            found->second = capabilities && hasLetterKeys(*capabilities);
        }
        return found->second;
    };
    std::string text;
    for (const auto& process : *processes) {
        const auto devices = openEventDevices(process.folder);
        // This also skips a process with no event devices, as none_of holds for an empty set.
        if (std::none_of(devices.begin(), devices.end(), isKeyboard)) continue;
        const auto name = ProcessTable::displayName(process);
        text += '\n';
        text += name ? withInvalidUtf8Replaced(*name) : std::string(unnamed);
        text += " (PID ";
        text += std::to_string(process.pid);
        text += ')';
    }
    // Each process line begins with its own line break, so the header is joined without a
    // separator.
    return text.empty() ? std::string(noneFound) : std::string(header) + text;
}

}  // namespace vantorel::KeyboardListeners
