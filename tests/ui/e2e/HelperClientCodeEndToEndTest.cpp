// The root helper serves a process only while every page of code in it
// comes from a file and its environment makes the loader run nothing the
// executable did not name. The application's window compiles its QML (and
// a graphics driver may write code of its own), so the window never speaks
// to the helper: a relay does, the same executable started for the request,
// which must hold no such code and carry no such environment.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <variant>
#include <vector>

#include "EndToEndSupport.h"
#include "Services/HelperClient/HelperRelay.h"
#include "Services/PrivilegedHelper/HelperListener.h"
#include "Services/PrivilegedHelper/KestroHelperProtocol.h"
#include "support/SocketFolder.h"

namespace vantorel::e2e {
namespace {

class HelperClientCodeEndToEnd : public EndToEnd {};

struct Mapping {
    std::string line;
    std::string permissions;
    unsigned long long inode = 0;
    std::string name;
};

std::vector<Mapping> mappings(qint64 pid) {
    std::vector<Mapping> found;
    std::istringstream lines(readText("/proc/" + std::to_string(pid) + "/maps"));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        Mapping mapping{line, {}, 0, {}};
        std::string range, offset, device;
        if (!(fields >> range >> mapping.permissions >> offset >> device >> mapping.inode)) continue;
        std::getline(fields >> std::ws, mapping.name);
        found.push_back(std::move(mapping));
    }
    return found;
}

// The executable mappings of the process that have no file behind them,
// other than the kernel's own pages.
std::vector<std::string> codeWithoutAFile(qint64 pid) {
    std::vector<std::string> found;
    for (const auto& mapping : mappings(pid)) {
        if (mapping.permissions.size() < 3 || mapping.permissions[2] != 'x' || mapping.inode != 0) continue;
        if (mapping.name == "[vdso]" || mapping.name == "[vsyscall]") continue;
        found.push_back(mapping.line);
    }
    return found;
}

// The libraries of a graphics driver the process has loaded.
std::vector<std::string> graphicsDrivers(qint64 pid) {
    std::vector<std::string> found;
    for (const auto& mapping : mappings(pid))
        for (const char* driver : {"_dri.so", "libgallium", "libGLX_mesa", "libEGL_mesa", "libLLVM"})
            if (mapping.name.find(driver) != std::string::npos) found.push_back(mapping.name);
    return found;
}

// A number in decimal, written where only calls safe after a fork may run.
void writeDecimal(long number, char* out) {
    char digits[24];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + number % 10);
        number /= 10;
    } while (number > 0);
    for (int k = 0; k < count; ++k) out[k] = digits[count - 1 - k];
    out[count] = '\0';
}

// The relay serves only the application that started it, so it is started
// here as the application starts it: as the application's child, once that
// process runs the application. A child forked before the application's
// exec waits until the exec closes the pipe it watches, then becomes the
// relay with its parent's number and an environment of the sanitizers'
// settings alone.
TEST_F(HelperClientCodeEndToEnd, TheRelayRunsNoCodeWithoutAFileAndNoGraphics) {
    const auto runFolder = freshRunFolder("helper-client-relay");
    // The helper's socket lies in a short private folder: the run folder's
    // path can be too long for a socket's address.
    const fixtures::SocketFolder sockets;
    const fs::path& folder = sockets.path();
    // A helper's socket that never answers: the relay connects (the kernel
    // queues it) and waits for the helper's frames, all its code loaded.
    auto listening = HelperListener::listenAt((folder / "helper.sock").string());
    ASSERT_TRUE(std::holds_alternative<Descriptor>(listening));
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    Descriptor ours(pair[0]);
    Descriptor theirs(pair[1]);
    if (theirs.get() == HelperRelay::inheritedDescriptor) theirs = Descriptor(::fcntl(pair[1], F_DUPFD_CLOEXEC, 0));
    int exec[2];
    ASSERT_EQ(::pipe2(exec, O_CLOEXEC), 0);
    Descriptor execRead(exec[0]);
    Descriptor execWrite(exec[1]);

    std::vector<std::string> arguments{VANTOREL_EXECUTABLE, std::string(HelperRelay::modeArgument),
                                       (folder / "helper.sock").string(), std::string(24, '\0')};
    std::vector<std::string> environment;
    for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"})
        if (const char* value = std::getenv(name)) environment.push_back(std::string(name) + "=" + value);
    std::vector<char*> argv, envp;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);

    const auto home = runFolder / "home";
    fs::create_directories(home);
    AppDriver::makeReturningUser(home);
    AppDriver app(runFolder);
    const int waitEnd = execRead.get(), relayEnd = theirs.get();
    app.setChildSetup([&argv, &envp, waitEnd, relayEnd] {
        if (::fork() != 0) return;
        // Only the two ends it needs are kept: a copy of the pipe by which
        // QProcess learns that the application started would hold it.
        constexpr int waiting = 100, relaying = 101;
        if (::dup2(waitEnd, waiting) < 0 || ::dup2(relayEnd, relaying) < 0) ::_exit(126);
        ::close_range(3, waiting - 1, 0);
        ::close_range(relaying + 1, ~0U, 0);
        const int nothing = ::open("/dev/null", O_RDWR);
        ::dup2(nothing, STDIN_FILENO);
        ::dup2(nothing, STDOUT_FILENO);
        ::close(nothing);
        char byte = 0;
        for (ssize_t got; (got = ::read(waiting, &byte, 1)) != 0;)
            if (got < 0 && errno != EINTR) ::_exit(126);
        writeDecimal(static_cast<long>(::getppid()), argv[3]);
        if (::dup2(relaying, HelperRelay::inheritedDescriptor) < 0) ::_exit(126);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    });
    const bool started = app.start(QStringLiteral(VANTOREL_EXECUTABLE), {}, app.environment(home));
    execWrite.close();
    theirs.close();
    ASSERT_TRUE(started) << app.output().toStdString();

    // Bounded only so a relay that never reports cannot hang the run.
    const auto status = KestroHelperProtocol::readFrame(ours.get(), std::chrono::seconds(60));
    ASSERT_EQ(status.status, KestroHelperProtocol::FrameStatus::frame) << "the relay ended without a word";
    ASSERT_EQ(nlohmann::json::parse(status.body, nullptr, false).value("connected", false), true) << status.body;
    Descriptor accepted(::accept4(std::get<Descriptor>(listening).get(), nullptr, nullptr, SOCK_CLOEXEC));
    ASSERT_TRUE(accepted.valid());
    ucred credentials{};
    socklen_t length = sizeof credentials;
    ASSERT_EQ(::getsockopt(accepted.get(), SOL_SOCKET, SO_PEERCRED, &credentials, &length), 0);
    const pid_t relay = credentials.pid;

    struct stat running {};
    struct stat built {};
    ASSERT_EQ(::stat(("/proc/" + std::to_string(relay) + "/exe").c_str(), &running), 0);
    ASSERT_EQ(::stat(VANTOREL_EXECUTABLE, &built), 0);
    EXPECT_TRUE(running.st_dev == built.st_dev && running.st_ino == built.st_ino) << "the relay is the application";
    EXPECT_EQ(codeWithoutAFile(relay), std::vector<std::string>{});
    EXPECT_EQ(graphicsDrivers(relay), std::vector<std::string>{});
    app.stop();
}

TEST_F(HelperClientCodeEndToEnd, TheWindowCompilesItsQml) {
    const auto runFolder = freshRunFolder("helper-client-code");
    const auto home = runFolder / "home";
    fs::create_directories(home);
    AppDriver::makeReturningUser(home);
    AppDriver app(runFolder);
    ASSERT_TRUE(app.start(QStringLiteral(VANTOREL_EXECUTABLE), {}, app.environment(home)))
        << app.output().toStdString();
    // The launch intro ends by itself.
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.find(QStringLiteral("nav.settings")).has_value(); },
                                   std::chrono::seconds(30)));
    // Screens opened again and again run their bindings and scripts often
    // enough for the QML compiler to take them up.
    for (int round = 0; round < 4; ++round)
        for (const char* screen : {"nav.largeFiles", "nav.appCaches", "nav.settings", "nav.devTools"})
            ASSERT_TRUE(app.click(QString::fromLatin1(screen))) << screen;
    ASSERT_TRUE(
        AppDriver::waitFor([&] { return app.isShown(QStringLiteral("devToolsView")); }, std::chrono::seconds(10)))
        << "the last screen opened";
    // The helper's rule binds only the relay: the window is not held to its
    // interpreters.
    EXPECT_FALSE(codeWithoutAFile(app.processId()).empty()) << "the window runs no compiled code";
    app.stop();
}

}  // namespace
}  // namespace vantorel::e2e
