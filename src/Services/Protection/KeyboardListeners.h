#pragma once

#include <filesystem>
#include <string>
#include <sys/types.h>

namespace vantorel {

// The programs of this user that read a keyboard directly: processes holding
// an input device open whose keys include the letters, which is what a
// program needs to see what the user types. Programs that listen through the
// display server cannot be told apart from ordinary windows and are not
// found this way. Reads the process and device tables once per call and
// changes nothing.
namespace KeyboardListeners {

struct Roots {
    std::filesystem::path proc = "/proc";
    std::filesystem::path sys = "/sys";
    uid_t user = 0;

    // The running system's tables and the current user.
    static Roots live();
};

// The short text the protection page shows: a header and one line per
// listening process, "<name> (PID <n>)", lowest process number first; or the
// sentence that says none was found or the table could not be read.
std::string check(const Roots& roots = Roots::live());

// Whether a device's key capabilities (the hexadecimal words the kernel
// lists, most significant first) hold every letter key.
bool hasLetterKeys(const std::string& capabilities);

}  // namespace KeyboardListeners
}  // namespace vantorel
