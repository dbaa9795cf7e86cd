/*
 * Compares the file the kernel runs for a process with an installed executable, then searches the
 * environment the process was started with for loader variables. A step that cannot be completed
 * counts as a problem, so an answer of none needs both files examined, their device and inode
 * equal and the environment read to its end.
 */
#include "Platform/ProcessIdentity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "Platform/Descriptor.h"

namespace vantorel::ProcessIdentity {
namespace {

constexpr std::array<std::string_view, 3> loaderVariables{"LD_PRELOAD", "LD_LIBRARY_PATH", "LD_AUDIT"};

// The environment's limit is a quarter of the stack; far more than any
// program of ours carries.
constexpr std::size_t largestEnvironment = std::size_t{16} << 20;

std::optional<std::string> environmentOf(pid_t pid) {
    Descriptor file(::open(("/proc/" + std::to_string(pid) + "/environ").c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.valid()) return std::nullopt;
    std::string bytes;
    char buffer[16384];
    for (;;) {
        const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        // A signal interrupted the read; nothing was lost, so it is tried again.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        if (got == 0) return bytes;
        bytes.append(buffer, static_cast<std::size_t>(got));
        // An environment of up to 16 MiB (16777216 bytes) is accepted.
        if (bytes.size() > largestEnvironment) return std::nullopt;
    }
}

}  // namespace

// The result views a constant name, so it outlives the block passed in.
std::string_view loaderVariableIn(std::string_view environment) {
    while (!environment.empty()) {
        const auto end = environment.find('\0');
        const std::string_view entry = environment.substr(0, end);
        environment = end == std::string_view::npos ? std::string_view{} : environment.substr(end + 1);
        // "LD_PRELOAD=" has 11 characters and no value, so it does not match; "LD_PRELOAD=x" has
        // 12 and does; "LD_PRELOADED=x" fails at the equals sign.
        for (const auto variable : loaderVariables)
            if (entry.size() > variable.size() + 1 && entry.substr(0, variable.size()) == variable &&
                entry[variable.size()] == '=')
                return variable;
    }
    return {};
}

std::optional<std::string> problemSpeakingFor(pid_t pid, const std::filesystem::path& executable) {
    const auto process = "process " + std::to_string(pid);
    struct stat running {};
    struct stat installed {};
    // stat follows the kernel's link to the file being run, so an executable since replaced by a
    // new file shows a different inode.
    if (::stat(("/proc/" + std::to_string(pid) + "/exe").c_str(), &running) != 0)
        return "cannot examine the executable of " + process;
    if (::stat(executable.c_str(), &installed) != 0) return "cannot examine " + executable.string();
    if (running.st_dev != installed.st_dev || running.st_ino != installed.st_ino)
        return process + " does not run " + executable.string();
    const auto environment = environmentOf(pid);
    if (!environment) return "cannot read the environment of " + process;
    if (const auto variable = loaderVariableIn(*environment); !variable.empty())
        return process + " sets " + std::string(variable);
    return std::nullopt;
}

}  // namespace vantorel::ProcessIdentity
