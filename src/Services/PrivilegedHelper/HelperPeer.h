#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <variant>
#include <vector>

#include "Platform/Descriptor.h"
#include "Services/PrivilegedHelper/KestroHelperProtocol.h"

// Who may talk to the root helper. Its settings come only from a file that
// root alone can change; a process is served only while it runs one of the
// executables named there, checked through the process's own executable,
// never through a path it could swap, and only while nothing else drives
// it: no tracer, no loader variables that inject code, no code mapped from
// a file that anyone but root could have written or from no file at all.
namespace vantorel {

// An executable that may use the helper: its installed path and the SHA-256
// of its bytes (lower-case hex).
struct HelperClientExecutable {
    std::filesystem::path path;
    std::string sha256;

    bool operator==(const HelperClientExecutable&) const = default;
};

struct HelperConfiguration {
    std::vector<HelperClientExecutable> clients;
    // The polkit checker, by absolute path.
    std::filesystem::path pkcheck = "/usr/bin/pkcheck";

    bool operator==(const HelperConfiguration&) const = default;
};

// Where the installed helper reads its settings.
inline constexpr const char* defaultHelperConfigurationPath = "/etc/vantorel/helper.json";

// The settings in `file` ({"clients": [{"path", "sha256"}], "pkcheck"}), or
// why they cannot be trusted: the file is a link, not a regular file, not
// owned by root or writable by anyone else, or its contents are not that
// shape (relative paths, digests that are not 64 hex digits).
std::variant<HelperConfiguration, std::string> readHelperConfiguration(const std::filesystem::path& file);

// A process the helper serves, pinned so that its ID cannot be taken by
// another process while it is served.
struct HelperPeer {
    pid_t pid = 0;
    uid_t uid = 0;
    gid_t gid = 0;
    // In clock ticks since boot, as polkit names a process.
    std::uint64_t startTime = 0;
    Descriptor pidfd;
};

// The process that connected a socket, checked as `checkHelperSender`
// checks a request's sender. The connection is that process's alone: only
// requests it writes itself, after this check, are served.
std::variant<HelperPeer, std::string> checkHelperPeer(int socket, const HelperConfiguration& configuration);

// The process that wrote a request, as the kernel named it with the bytes,
// when it runs one of the configured executables (the same file by device
// and inode, and the same bytes read through the process's own executable),
// runs as the user it claims through and through, is traced by nobody, has
// no LD_PRELOAD, LD_LIBRARY_PATH or LD_AUDIT in its environment, maps
// executable code only from that executable and from files only root can
// change (never into memory with no file behind it, which could hold
// anything), and is still the same process once all that was read; otherwise
// why not. Checked at every request: a connection handed to another
// process (a forked child that runs something else) proves nothing.
std::variant<HelperPeer, std::string> checkHelperSender(KestroHelperProtocol::FrameSender sender,
                                                        const HelperConfiguration& configuration);

// The start time of a process (field 22 of /proc/PID/stat).
std::optional<std::uint64_t> processStartTime(pid_t pid);

// SHA-256 of everything readable from `file`, from its start, in lower-case hex.
std::optional<std::string> sha256OfDescriptor(int file);

}  // namespace vantorel
