#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// What the command line asks of the application besides opening it: an
// action (`--intent NAME [--app APP]`) or the uninstaller on the apps that
// follow `--uninstall --`, each path one argument. Anything else is an
// ordinary launch.
namespace vantorel::LaunchRequest {

struct Intent {
    std::string name;
    std::optional<std::string> app;
    bool operator==(const Intent&) const = default;
};

struct Uninstall {
    std::vector<std::string> paths;  // as written
    bool operator==(const Uninstall&) const = default;
};

// A request that cannot be understood; `problem` says why.
struct Malformed {
    std::string problem;
    bool operator==(const Malformed&) const = default;
};

using Request = std::variant<std::monostate, Intent, Uninstall, Malformed>;

struct Parsed {
    Request request;
    // The arguments before the request's own: launch flags and defaults.
    std::size_t launchArgumentCount = 0;
};

// `arguments` start with the program's name. `knownIntents` are the
// action names the application offers; "uninstall-app" needs `--app`.
Parsed parse(const std::vector<std::string>& arguments, const std::vector<std::string>& knownIntents);

// The lines printed with a malformed request.
std::string usage(const std::string& problem, const std::vector<std::string>& knownIntents);

}  // namespace vantorel::LaunchRequest
