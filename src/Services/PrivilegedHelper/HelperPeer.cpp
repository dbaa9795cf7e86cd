#include "Services/PrivilegedHelper/HelperPeer.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include "Utilities/CryptoLibrary.h"

namespace vantorel {
namespace {

#ifndef SO_PEERPIDFD
constexpr int SO_PEERPIDFD = 77;
#endif

constexpr std::size_t largestConfiguration = std::size_t{1} << 20;

bool isHexDigest(const std::string& text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](unsigned char c) {
               return std::isdigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
           });
}

std::string lowercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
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
    if (!peer.pidfd.valid()) return fmt::format("cannot pin process {}", peer.pid);
    const auto started = processStartTime(peer.pid);
    if (!started || !stillRunning(peer.pidfd.get(), peer.pid)) return fmt::format("process {} is gone", peer.pid);
    peer.startTime = *started;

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
    const auto digest = sha256OfDescriptor(executable.get());
    if (!digest || *digest != match->sha256)
        return fmt::format("process {} runs {} with other contents", peer.pid, match->path.string());
    // The process that was read must still be the one that connected.
    if (processStartTime(peer.pid) != started || !stillRunning(peer.pidfd.get(), peer.pid))
        return fmt::format("process {} changed while it was checked", peer.pid);
    return peer;
}

}  // namespace vantorel
