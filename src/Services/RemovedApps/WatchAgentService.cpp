/*
 * Registers the watcher by writing a systemd user unit and driving `systemctl --user`. The
 * settings name the executable, the unit folder and the manager's socket, and that socket is
 * looked up before systemctl is run. Registering writes the unit, reloads the manager and then
 * enables the unit; unregistering disables it, removes the file and reloads. Failures come back as
 * text, and none means success.
 */
#include "Services/RemovedApps/WatchAgentService.h"

#include <unistd.h>

#include <cstdlib>
#include <system_error>
#include <vector>

#include "Platform/AtomicFile.h"
#include "Platform/ToolPaths.h"
#include "Utilities/ProcessRunner.h"

namespace vantorel {

namespace fs = std::filesystem;

namespace {

std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\r')) text.pop_back();
    return text;
}

// Takes the variable only when it holds an absolute path; an unset, empty or relative value gives
// the fallback.
fs::path environmentFolder(const char* variable, const fs::path& fallback) {
    const char* value = std::getenv(variable);
    if (value && *value == '/') return value;
    return fallback;
}

}  // namespace

std::optional<std::string> SystemdUserAgentService::quotedExecWord(std::string_view word) {
    std::string quoted = "\"";
    for (const char c : word) {
        // A line break would end the ExecStart line and turn the rest of the path into a directive
        // of its own. The cast keeps UTF-8 bytes above 0x7f from comparing as negative where char
        // is signed, which would refuse such paths.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return std::nullopt;
        switch (c) {
        case '\\':
            quoted += "\\\\";
            break;
        case '"':
            quoted += "\\\"";
            break;
        // systemd expands "%" specifiers and "$" variables inside quotes too, so both are doubled:
        // /opt/5% $x becomes "/opt/5%% $$x".
        case '%':
            quoted += "%%";
            break;
        case '$':
            quoted += "$$";
            break;
        default:
            quoted += c;
        }
    }
    return quoted + "\"";
}

std::optional<std::string> SystemdUserAgentService::unitText(const fs::path& agentExecutable) {
    const auto exec = quotedExecWord(agentExecutable.string());
    if (!exec) return std::nullopt;
    return "[Unit]\n"
           "Description=Brisklet deleted-app watcher\n"
           "\n"
           "[Service]\n"
           "ExecStart=" +
           *exec +
           "\n"
           "Restart=always\n"
           "RestartSec=5\n"
           "\n"
           "[Install]\n"
           "WantedBy=default.target\n";
}

SystemdUserAgentService::Settings SystemdUserAgentService::live(const fs::path& agentExecutable) {
    const char* home = std::getenv("HOME");
    const fs::path homeFolder = home ? fs::path(home) : fs::path("/");
    const auto config = environmentFolder("XDG_CONFIG_HOME", homeFolder / ".config");
    // Without the variable, user 1000 gets /run/user/1000, and so the socket
    // /run/user/1000/systemd/private.
    const auto runtime = environmentFolder("XDG_RUNTIME_DIR", fs::path("/run/user") / std::to_string(::getuid()));
    return {
        .agentExecutable = agentExecutable,
        .unitFolder = config / "systemd" / "user",
        .userManagerSocket = runtime / "systemd" / "private",
    };
}

// Needs at least one argument: the first names the failed command in the message.
std::optional<std::string> SystemdUserAgentService::systemctl(std::initializer_list<std::string> arguments) const {
    std::vector<std::string> all{"--user"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    const auto output = ProcessRunner::run(ToolPaths::path("systemctl"), all, settings_.timeoutSeconds);
    if (!output) return "systemctl could not start";
    if (!output->succeeded()) return "systemctl " + *arguments.begin() + " failed";
    return std::nullopt;
}

WatchAgentStatus SystemdUserAgentService::status() {
    std::error_code error;
    if (!fs::exists(settings_.userManagerSocket, error)) return WatchAgentStatus::notFound;
    const auto output = ProcessRunner::run(ToolPaths::path("systemctl"),
                                           {"--user", "is-enabled", std::string(unitName)}, settings_.timeoutSeconds);
    if (!output) return WatchAgentStatus::notFound;
    // The printed word decides, not the exit code, since is-enabled also exits with a failure for
    // a unit that is merely disabled. Any other word, or no output, counts as not registered.
    const auto state = trimmed(output->stdoutText());
    if (state == "enabled" || state == "enabled-runtime") return WatchAgentStatus::enabled;
    return WatchAgentStatus::notRegistered;
}

std::optional<std::string> SystemdUserAgentService::registerAgent() {
    std::error_code error;
    if (!fs::exists(settings_.userManagerSocket, error)) return "no user service manager runs";
    if (!fs::is_regular_file(settings_.agentExecutable, error)) return "the watcher is missing from the application";
    const auto text = unitText(settings_.agentExecutable);
    if (!text) return "the watcher's path cannot be registered";
    if (!AtomicFile::write(settings_.unitFolder / unitName, *text)) return "the watcher's unit could not be written";
    // The manager works from the units it has loaded: without the reload, enabling could start the
    // agent from an earlier text of the unit.
    if (auto failure = systemctl({"daemon-reload"})) return failure;
    return systemctl({"enable", "--now", std::string(unitName)});
}

std::optional<std::string> SystemdUserAgentService::unregisterAgent() {
    std::error_code error;
    const auto unit = settings_.unitFolder / unitName;
    // With no manager running there is no agent of its to stop, so removing the file is all that
    // is done.
    if (!fs::exists(settings_.userManagerSocket, error)) {
        fs::remove(unit, error);
        return std::nullopt;
    }
    // Disabled while the unit file still exists, so that systemctl can find the unit it has to
    // stop. The file is removed even if this fails, and the failure is still reported after the
    // reload.
    auto failure = systemctl({"disable", "--now", std::string(unitName)});
    fs::remove(unit, error);
    systemctl({"daemon-reload"});
    return failure;
}

}  // namespace vantorel
