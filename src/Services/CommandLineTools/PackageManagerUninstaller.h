#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Models/CommandLineTools.h"
#include "Utilities/ProcessRunner.h"

// Removes one package-manager tool by running its manager's own uninstall
// command with the arguments and environment the tool carries (never a
// shell), then looks at the disk to see whether the tool is really gone.
// Nothing is moved to the Trash: the manager deletes its own files.
namespace vantorel::PackageManagerUninstaller {

struct Outcome {
    enum class Kind {
        failed,          // could not start, ran out of time, or ended with an error
        removed,         // ended without error and no location is left
        stillPresent,    // ended without error, but a location is still there
        managerMissing,  // no manager program; nothing ran
        gone,            // every location was already gone; nothing ran
        refused,         // the name is not one the manager may be handed; nothing ran
    };
    Kind kind = Kind::failed;
    std::string text;  // the message for the user, for `failed`

    static Outcome failed(std::string text) { return {Kind::failed, std::move(text)}; }
    static Outcome of(Kind kind) { return {kind, {}}; }
    bool operator==(const Outcome&) const = default;
};

// Runs a program with exactly these arguments and environment; none when it
// could not be started.
using Runner = std::function<std::optional<ProcessRunner::Output>(
    const std::string& executable, const std::vector<std::string>& arguments, const ProcessRunner::Environment&)>;

// How long a manager may take before it is stopped.
inline constexpr double timeoutSeconds = 300;

// The runner of the application: the process runner with null input and the
// time-out above.
Runner liveRunner();

// Blocks while the manager runs; call it off the main thread.
Outcome uninstall(const PackageManagerTool& tool, const Runner& runner = liveRunner());

// The last six non-blank lines of a program's output, each trimmed of
// spaces and tabs, joined by line feeds; none when there is no such line.
std::optional<std::string> lastLines(std::string_view text);

}  // namespace vantorel::PackageManagerUninstaller
