// The root helper serves a process only while every page of code in it
// comes from a file and its environment makes the loader run nothing the
// executable did not name. The application's window compiles its QML (and
// a graphics driver may write code of its own), so the window never speaks
// to the helper: a relay does, the same executable started for the request,
// which must hold no such code and carry no such environment.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <variant>
#include <vector>

#include "EndToEndSupport.h"
#include "Services/HelperClient/HelperRelay.h"
#include "Services/PrivilegedHelper/HelperListener.h"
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

std::set<std::string> environmentNames(qint64 pid) {
    std::set<std::string> names;
    const std::string block = readText("/proc/" + std::to_string(pid) + "/environ");
    std::istringstream entries(block);
    for (std::string entry; std::getline(entries, entry, '\0');)
        if (!entry.empty()) names.insert(entry.substr(0, entry.find('=')));
    return names;
}

// Sets variables in this process for as long as it lives.
struct SetVariables {
    explicit SetVariables(std::vector<std::pair<std::string, std::string>> variables) {
        for (auto& [name, value] : variables) {
            const char* old = std::getenv(name.c_str());
            saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
            ::setenv(name.c_str(), value.c_str(), 1);
        }
    }
    ~SetVariables() {
        for (const auto& [name, value] : saved) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

TEST_F(HelperClientCodeEndToEnd, TheRelayRunsNoCodeWithoutAFileNoGraphicsAndAnEnvironmentOfItsOwn) {
    const fixtures::SocketFolder sockets;
    const fs::path& folder = sockets.path();
    // A helper's socket that never accepts: the relay connects (the kernel
    // queues it) and waits for the helper's frames, all its code loaded.
    auto listening = HelperListener::listenAt((folder / "helper.sock").string());
    ASSERT_TRUE(std::holds_alternative<Descriptor>(listening));

    // The application that starts it carries the loader's variables and
    // one of its own; none of them reaches the relay.
    auto opened = [&] {
        SetVariables dirty({{"LD_LIBRARY_PATH", "/nowhere"}, {"VANTOREL_RELAY_TEST_MARK", "inherited"}});
        return HelperRelay::open(VANTOREL_EXECUTABLE, folder / "helper.sock");
    }();
    auto* connection = std::get_if<HelperRelay::Connection>(&opened);
    ASSERT_NE(connection, nullptr) << std::get<std::string>(opened);
    const pid_t relay = connection->relay();

    struct stat running {};
    struct stat built {};
    ASSERT_EQ(::stat(("/proc/" + std::to_string(relay) + "/exe").c_str(), &running), 0);
    ASSERT_EQ(::stat(VANTOREL_EXECUTABLE, &built), 0);
    EXPECT_TRUE(running.st_dev == built.st_dev && running.st_ino == built.st_ino) << "the relay is the application";
    EXPECT_EQ(codeWithoutAFile(relay), std::vector<std::string>{});
    EXPECT_EQ(graphicsDrivers(relay), std::vector<std::string>{});
    const std::set<std::string> sanitizerSettings{"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"};
    for (const auto& name : environmentNames(relay))
        EXPECT_TRUE(sanitizerSettings.contains(name)) << name << " reached the relay";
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
