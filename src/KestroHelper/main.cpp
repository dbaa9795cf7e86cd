// local.vantorel.helper: the root helper that moves what only an
// administrator may move into the requesting user's Trash. Started by its
// socket unit on the first connection (or with --socket for tests); exits
// once it has been idle, to be started again by the next one.
//
// Its settings come only from this command line and its root-owned
// settings file, never from the environment or a request.
//
// Run through pkexec with --install, it installs itself for the system (its
// copy, units, polkit action and settings) and turns its socket on; with
// --uninstall it undoes that.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <variant>
#include <vector>

#include "Platform/Descriptor.h"
#include "Platform/PlatformRoots.h"
#include "Services/PrivilegedHelper/HelperInstallation.h"
#include "Services/PrivilegedHelper/HelperListener.h"
#include "Utilities/ProcessRunner.h"

using namespace vantorel;

namespace {

int usage(const char* message) {
    std::fprintf(stderr,
                 "KestroHelper: %s\nusage: local.vantorel.helper [--socket PATH] [--config FILE] [--idle SECONDS]\n"
                 "       local.vantorel.helper --install | --uninstall\n",
                 message);
    return 64;
}

// The system's own systemctl, with nothing of the caller's environment.
bool systemctl(const std::vector<std::string>& arguments) {
    const auto output = ProcessRunner::run("/usr/bin/systemctl", arguments, 60, ProcessRunner::Environment{});
    if (output && output->succeeded()) return true;
    std::fprintf(stderr, "KestroHelper: systemctl failed: %s\n", output ? output->stderr.c_str() : "could not start");
    return false;
}

int installMode(bool installing) {
    const std::string socketUnit = HelperInstallation::socketUnit;
    const std::string serviceUnit = HelperInstallation::serviceUnit;
    if (installing) {
        auto source = HelperInstallation::runningBundle();
        if (auto* problem = std::get_if<std::string>(&source)) {
            std::fprintf(stderr, "KestroHelper: cannot install: %s\n", problem->c_str());
            return 1;
        }
        if (auto problem = HelperInstallation::install("/", std::get<HelperInstallation::Source>(source))) {
            std::fprintf(stderr, "KestroHelper: cannot install: %s\n", problem->c_str());
            return 1;
        }
        // Restarting the socket restarts a running helper, so a new copy
        // serves the next request.
        const bool started =
            systemctl({"daemon-reload"}) && systemctl({"enable", socketUnit}) && systemctl({"restart", socketUnit});
        return started ? 0 : 1;
    }
    systemctl({"disable", "--now", socketUnit});
    systemctl({"stop", serviceUnit});
    if (auto problem = HelperInstallation::uninstall("/")) {
        std::fprintf(stderr, "KestroHelper: cannot uninstall: %s\n", problem->c_str());
        return 1;
    }
    return systemctl({"daemon-reload"}) ? 0 : 1;
}

// The socket handed over by the system's socket unit, when it is ours.
Descriptor inheritedSocket() {
    const char* pid = ::getenv("LISTEN_PID");
    const char* count = ::getenv("LISTEN_FDS");
    if (pid == nullptr || count == nullptr || std::to_string(::getpid()) != pid || std::strcmp(count, "1") != 0)
        return {};
    return Descriptor(3);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--install") == 0 || std::strcmp(argv[1], "--uninstall") == 0)) {
        if (::geteuid() != 0) return usage("installing takes root (pkexec)");
        return installMode(std::strcmp(argv[1], "--install") == 0);
    }
    std::string socketPath;
    std::string configPath = defaultHelperConfigurationPath;
    double idleSeconds = 30;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (i + 1 >= argc) return usage("every option takes a value");
        const std::string value = argv[++i];
        if (argument == "--socket") {
            socketPath = value;
        } else if (argument == "--config") {
            configPath = value;
        } else if (argument == "--idle") {
            const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), idleSeconds);
            if (error != std::errc{} || end != value.data() + value.size() || idleSeconds <= 0)
                return usage("--idle takes a positive number of seconds");
        } else {
            return usage("unknown option");
        }
    }
    if (::geteuid() != 0) return usage("the helper runs as root");

    auto configuration = readHelperConfiguration(configPath);
    if (auto* problem = std::get_if<std::string>(&configuration)) {
        std::fprintf(stderr, "KestroHelper: refusing to start: %s\n", problem->c_str());
        return 78;
    }
    Descriptor listening;
    if (socketPath.empty()) {
        listening = inheritedSocket();
        if (!listening.valid()) return usage("no socket to listen on (--socket, or the socket unit's)");
    } else {
        auto made = HelperListener::listenAt(socketPath);
        if (auto* problem = std::get_if<std::string>(&made)) {
            std::fprintf(stderr, "KestroHelper: cannot listen: %s\n", problem->c_str());
            return 1;
        }
        listening = std::get<Descriptor>(std::move(made));
    }
    // The system's roots; the helper's own home plays no part in any move.
    PlatformRoots::setCurrent(PlatformRoots::live());

    HelperListener::Settings settings;
    settings.configuration = std::get<HelperConfiguration>(std::move(configuration));
    settings.idleInterval = std::chrono::milliseconds(static_cast<long long>(idleSeconds * 1000));
    {
        HelperListener listener(std::move(listening), std::move(settings));
        listener.run();
    }
    std::fprintf(stderr, "KestroHelper: idle, exiting until the next request\n");
    return 0;
}
