#include "Services/PrivilegedHelper/HelperPeer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <poll.h>
#include <sstream>
#include <string_view>
#include <sys/sysmacros.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include "Platform/AsciiCase.h"
#include "Platform/ProcessIdentity.h"
#include "Utilities/CryptoLibrary.h"

namespace vantorel {
namespace {

#ifndef SO_PEERPIDFD
constexpr int SO_PEERPIDFD = 77;
#endif

constexpr std::size_t largestConfiguration = std::size_t{1} << 20;

bool isHexDigest(const std::string& text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
               const char lower = asciiLower(c);
               return (c >= '0' && c <= '9') || (lower >= 'a' && lower <= 'f');
           });
}

std::optional<std::string> readAll(int file, std::size_t limit) {
    std::string bytes;
    char buffer[16384];
    for (;;) {
        const ssize_t got = ::read(file, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (got == 0) return bytes;
        bytes.append(buffer, static_cast<std::size_t>(got));
        if (bytes.size() > limit) return std::nullopt;
    }
}

std::variant<HelperConfiguration, std::string> parseConfiguration(const std::string& text) {
    using json = nlohmann::json;
    const json value = json::parse(text, nullptr, false);
    if (value.is_discarded() || !value.is_object()) return std::string("the settings are not a JSON object");
    HelperConfiguration configuration;
    const auto clients = value.find("clients");
    if (clients == value.end() || !clients->is_array()) return std::string("\"clients\" is not a list");
    for (const auto& client : *clients) {
        if (!client.is_object()) return std::string("a client is not an object");
        const auto path = client.find("path");
        const auto digest = client.find("sha256");
        if (path == client.end() || !path->is_string() || digest == client.end() || !digest->is_string())
            return std::string("a client lacks its \"path\" or \"sha256\"");
        const std::filesystem::path executable = path->get<std::string>();
        if (!executable.is_absolute()) return std::string("a client's path is not absolute");
        if (!isHexDigest(digest->get<std::string>())) return std::string("a client's digest is not SHA-256 hex");
        configuration.clients.push_back({executable, lowercased(digest->get<std::string>())});
    }
    if (auto pkcheck = value.find("pkcheck"); pkcheck != value.end()) {
        if (!pkcheck->is_string() || !std::filesystem::path(pkcheck->get<std::string>()).is_absolute())
            return std::string("\"pkcheck\" is not an absolute path");
        configuration.pkcheck = pkcheck->get<std::string>();
    }
    return configuration;
}

// The process a pidfd stands for, from its "Pid:" line; -1 once it has exited.
std::optional<long> pidOfPidfd(int pidfd) {
    std::ifstream info(fmt::format("/proc/self/fdinfo/{}", pidfd));
    std::string line;
    while (std::getline(info, line)) {
        if (line.rfind("Pid:", 0) == 0) {
            try {
                return std::stol(line.substr(4));
            } catch (...) {
                return std::nullopt;
            }
        }
    }
    return std::nullopt;
}

Descriptor peerPidfd(int socket, pid_t pid) {
    int pidfd = -1;
    socklen_t length = sizeof pidfd;
    if (::getsockopt(socket, SOL_SOCKET, SO_PEERPIDFD, &pidfd, &length) == 0 && pidfd >= 0) return Descriptor(pidfd);
    // Older kernels: pinned by ID, which the start-time checks around the
    // executable's reading then vouch for.
    return Descriptor(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
}

bool stillRunning(int pidfd, pid_t pid) {
    pollfd entry{pidfd, POLLIN, 0};
    if (::poll(&entry, 1, 0) != 0) return false;  // readable once the process has exited
    const auto pinned = pidOfPidfd(pidfd);
    return pinned && *pinned == pid;
}

// The environment's limit is a quarter of the stack; far more than any
// client of ours carries.
constexpr std::size_t largestPeerEnvironment = std::size_t{16} << 20;
constexpr std::size_t largestPeerTable = std::size_t{64} << 20;

std::optional<std::string> readPeerFile(pid_t pid, std::string_view name, std::size_t limit) {
    Descriptor file(::open(fmt::format("/proc/{}/{}", pid, name).c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.valid()) return std::nullopt;
    return readAll(file.get(), limit);
}

// The IDs of a "Uid:" or "Gid:" line (real, effective, saved, file system).
std::vector<unsigned long> peerStatusNumbers(const std::string& status, std::string_view key) {
    std::vector<unsigned long> numbers;
    std::istringstream lines(status);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(key, 0) != 0) continue;
        std::istringstream fields(line.substr(key.size()));
        for (unsigned long number = 0; fields >> number;) numbers.push_back(number);
        break;
    }
    return numbers;
}

// Why the process's own status rules it out: it runs, in any of its IDs,
// as someone other than the credentials said, or something traces it.
std::optional<std::string> peerStatusProblem(pid_t pid, uid_t uid, gid_t gid) {
    const auto status = readPeerFile(pid, "status", largestPeerTable);
    if (!status) return fmt::format("cannot read the status of process {}", pid);
    const auto uids = peerStatusNumbers(*status, "Uid:");
    const auto gids = peerStatusNumbers(*status, "Gid:");
    const auto tracer = peerStatusNumbers(*status, "TracerPid:");
    if (uids.size() != 4 || gids.size() != 4 || tracer.size() != 1)
        return fmt::format("cannot read the status of process {}", pid);
    for (const auto id : uids)
        if (id != uid) return fmt::format("process {} does not run as user {} alone", pid, uid);
    if (gids[0] != gid || gids[1] != gid) return fmt::format("process {} does not run as group {}", pid, gid);
    if (tracer.front() != 0) return fmt::format("process {} is traced by process {}", pid, tracer.front());
    return std::nullopt;
}

std::optional<std::string> peerEnvironmentProblem(pid_t pid) {
    const auto environment = readPeerFile(pid, "environ", largestPeerEnvironment);
    if (!environment) return fmt::format("cannot read the environment of process {}", pid);
    if (const auto variable = ProcessIdentity::loaderVariableIn(*environment); !variable.empty())
        return fmt::format("process {} sets {}", pid, variable);
    return std::nullopt;
}

// Whether a file mapped as code could only have been written by root: owned
// by root and writable by nobody else.
bool rootsCode(const struct stat& file) {
    return file.st_uid == 0 && (file.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The file behind one executable mapping, by the mapping itself where the
// helper may open it, else by its path while that still names the mapped
// file (device and inode as the table gives them).
std::optional<struct stat> mappedFile(pid_t pid, const std::string& range, const std::string& device,
                                      unsigned long long inode, const std::string& path) {
    struct stat file {};
    if (::stat(fmt::format("/proc/{}/map_files/{}", pid, range).c_str(), &file) == 0) return file;
    unsigned int major = 0, minor = 0;
    if (std::sscanf(device.c_str(), "%x:%x", &major, &minor) != 2 || path.empty() || path.front() != '/')
        return std::nullopt;
    if (::stat(path.c_str(), &file) != 0 || file.st_ino != inode || file.st_dev != makedev(major, minor))
        return std::nullopt;
    return file;
}

// The pages the kernel maps into every process for its own calls.
bool isKernelCodePage(std::string_view name) {
    return name == "[vdso]" || name == "[vsyscall]";
}

// Code the process runs from a file that someone other than root could
// have written (a preloaded or plugged-in library of the user's), other
// than the configured executable itself.
std::optional<std::string> peerCodeProblem(pid_t pid, const struct stat& executable) {
    const auto table = readPeerFile(pid, "maps", largestPeerTable);
    if (!table) return fmt::format("cannot read the mappings of process {}", pid);
    std::istringstream lines(*table);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string range, permissions, offset, device, path;
        unsigned long long inode = 0;
        if (!(fields >> range >> permissions >> offset >> device >> inode)) continue;
        if (permissions.size() < 3 || permissions[2] != 'x') continue;
        std::getline(fields >> std::ws, path);
        if (inode == 0) {
            // Executable memory with no file behind it holds code nobody can
            // examine: a library copied there and unmapped leaves no other
            // trace. Only the kernel's own pages are expected.
            if (isKernelCodePage(path)) continue;
            return fmt::format("process {} runs code from memory with no file behind it ({})", pid, range);
        }
        const auto file = mappedFile(pid, range, device, inode, path);
        if (!file) return fmt::format("process {} runs code from {} that cannot be examined", pid, path);
        if (file->st_dev == executable.st_dev && file->st_ino == executable.st_ino) continue;
        if (!rootsCode(*file))
            return fmt::format("process {} runs code from {} that root does not own alone", pid, path);
    }
    return std::nullopt;
}

// Everything but how the process was found: pinned by `peer.pidfd`
// (opened here when the kernel gave none), it must run a configured
// executable, unchanged while it was read.
std::variant<HelperPeer, std::string> checkPinnedProcess(HelperPeer peer, const HelperConfiguration& configuration) {
    if (peer.pid <= 0) return std::string("no process named");
    if (!peer.pidfd.valid()) peer.pidfd = Descriptor(static_cast<int>(::syscall(SYS_pidfd_open, peer.pid, 0)));
    if (!peer.pidfd.valid()) return fmt::format("cannot pin process {}", peer.pid);
    const auto started = processStartTime(peer.pid);
    if (!started || !stillRunning(peer.pidfd.get(), peer.pid)) return fmt::format("process {} is gone", peer.pid);
    peer.startTime = *started;
    if (auto problem = peerStatusProblem(peer.pid, peer.uid, peer.gid)) return *problem;
    if (auto problem = peerEnvironmentProblem(peer.pid)) return *problem;

    Descriptor executable(::open(fmt::format("/proc/{}/exe", peer.pid).c_str(), O_RDONLY | O_CLOEXEC));
    struct stat running {};
    if (!executable.valid() || ::fstat(executable.get(), &running) != 0)
        return fmt::format("cannot open the executable of process {}", peer.pid);
    const HelperClientExecutable* match = nullptr;
    for (const auto& client : configuration.clients) {
        struct stat installed {};
        if (::stat(client.path.c_str(), &installed) == 0 && installed.st_dev == running.st_dev &&
            installed.st_ino == running.st_ino) {
            match = &client;
            break;
        }
    }
    if (match == nullptr) return fmt::format("process {} runs no configured executable", peer.pid);
    if (auto problem = peerCodeProblem(peer.pid, running)) return *problem;
    const auto digest = sha256OfDescriptor(executable.get());
    if (!digest || *digest != match->sha256)
        return fmt::format("process {} runs {} with other contents", peer.pid, match->path.string());
    // The process that was read must still be the one that was named: not
    // ended, its ID not reused, still unobserved.
    if (processStartTime(peer.pid) != started || !stillRunning(peer.pidfd.get(), peer.pid))
        return fmt::format("process {} changed while it was checked", peer.pid);
    if (auto problem = peerStatusProblem(peer.pid, peer.uid, peer.gid)) return *problem;
    return peer;
}

}  // namespace

std::variant<HelperConfiguration, std::string> readHelperConfiguration(const std::filesystem::path& file) {
    Descriptor opened(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (!opened.valid()) return fmt::format("cannot open {}: errno {}", file.string(), errno);
    struct stat status {};
    if (::fstat(opened.get(), &status) != 0) return fmt::format("cannot examine {}", file.string());
    if (!S_ISREG(status.st_mode)) return fmt::format("{} is not a regular file", file.string());
    if (status.st_uid != 0) return fmt::format("{} is not owned by root", file.string());
    if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) return fmt::format("{} is writable by others", file.string());
    const auto text = readAll(opened.get(), largestConfiguration);
    if (!text) return fmt::format("cannot read {}", file.string());
    return parseConfiguration(*text);
}

std::optional<std::uint64_t> processStartTime(pid_t pid) {
    std::ifstream stat(fmt::format("/proc/{}/stat", pid));
    std::string text;
    if (!std::getline(stat, text)) return std::nullopt;
    // The command name in parentheses may hold spaces and parentheses of its
    // own; the fields after its last ")" are plain.
    const auto close = text.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::size_t position = close + 1;
    // Field 3 follows the name; the start time is field 22.
    for (int field = 3; field < 22; ++field) {
        position = text.find(' ', position + 1);
        if (position == std::string::npos) return std::nullopt;
    }
    try {
        return std::stoull(text.substr(position + 1));
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<std::string> sha256OfDescriptor(int file) {
    CryptoLibrary::prepare();
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) return std::nullopt;
    std::vector<unsigned char> buffer(std::size_t{1} << 16);
    off_t offset = 0;
    for (;;) {
        const ssize_t got = ::pread(file, buffer.data(), buffer.size(), offset);
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (got == 0) break;
        offset += got;
        if (EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(got)) != 1) return std::nullopt;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1) return std::nullopt;
    std::string text;
    for (unsigned int i = 0; i < length; ++i) text += fmt::format("{:02x}", digest[i]);
    return text;
}

std::variant<HelperPeer, std::string> checkHelperPeer(int socket, const HelperConfiguration& configuration) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || credentials.pid <= 0)
        return std::string("no peer credentials");
    HelperPeer peer;
    peer.pid = credentials.pid;
    peer.uid = credentials.uid;
    peer.gid = credentials.gid;
    peer.pidfd = peerPidfd(socket, peer.pid);
    return checkPinnedProcess(std::move(peer), configuration);
}

std::variant<HelperPeer, std::string> checkHelperSender(KestroHelperProtocol::FrameSender sender,
                                                        const HelperConfiguration& configuration) {
    HelperPeer peer;
    peer.pid = sender.pid;
    peer.uid = sender.uid;
    peer.gid = sender.gid;
    peer.pidfd = std::move(sender.pidfd);
    // A pidfd the kernel handed over with the bytes is the writer itself; a
    // pidfd opened by ID must still belong to it, which the start-time and
    // ID checks around the reading vouch for.
    if (peer.pidfd.valid()) {
        const auto pinned = pidOfPidfd(peer.pidfd.get());
        if (!pinned || *pinned != peer.pid) return fmt::format("process {} is gone", peer.pid);
    }
    return checkPinnedProcess(std::move(peer), configuration);
}

}  // namespace vantorel
