/*
 * Runs a manager's own uninstall command for one tool and judges the result by the disk as well as
 * by the exit status. uninstall first checks the tool's record without starting anything, then
 * hands the stored path, arguments and environment to the runner, and turns what comes back into
 * an Outcome. When the command fails, the user's message is taken from the last lines the program
 * printed.
 */
#include "Services/CommandLineTools/PackageManagerUninstaller.h"

#include <algorithm>

#include "Services/CommandLineTools/TextLines.h"
#include "Services/Safety/FileChecks.h"

namespace vantorel::PackageManagerUninstaller {
namespace {

constexpr size_t messageLineCount = 6;

// False for an empty list. That is why uninstall tests for emptiness before it reports a tool as
// gone, and why a tool without locations counts as removed once its command succeeds.
bool anyLocationExists(const PackageManagerTool& tool) {
    return std::any_of(tool.locations.begin(), tool.locations.end(),
                       [](const auto& location) { return FileChecks::exists(location); });
}

std::string errorText(const PackageManagerTool& tool, const ProcessRunner::Output& output) {
    std::string said = output.stderrText();
    if (said.empty()) said = output.stdoutText();
    if (auto lines = lastLines(said)) return *lines;
    return std::string(PackageManagers::displayName(tool.manager)) + " stopped with an error.";
}

}  // namespace

Runner liveRunner() {
    return [](const std::string& executable, const std::vector<std::string>& arguments,
              const ProcessRunner::Environment& environment) {
        return ProcessRunner::run(executable, arguments, timeoutSeconds, environment);
    };
}

Outcome uninstall(const PackageManagerTool& tool, const Runner& runner) {
    if (!tool.executable) return Outcome::of(Outcome::Kind::managerMissing);
    // A name the manager would not accept, or arguments that do not end in
    // it, would have the manager remove something else: nothing runs.
    if (!PackageManagers::isValidPackageName(tool.manager, tool.name)) return Outcome::of(Outcome::Kind::refused);
    if (tool.arguments.empty() || tool.arguments.back() != tool.name) return Outcome::of(Outcome::Kind::refused);
    if (!tool.locations.empty() && !anyLocationExists(tool)) return Outcome::of(Outcome::Kind::gone);

    const auto output = runner(tool.executable->string(), tool.arguments, tool.environment);
    const std::string manager(PackageManagers::displayName(tool.manager));
    if (!output) return Outcome::failed("Brisklet couldn't start " + manager + ".");
    // Tested before the status, so a process that has both a time-out and an error status is
    // reported as timed out.
    if (output->timedOut) return Outcome::failed(manager + " didn't finish in time.");
    if (output->status != 0 || output->stopped || output->outputLimitReached)
        return Outcome::failed(errorText(tool, *output));
    // Status 0 alone does not prove the removal: a location still on disk gives stillPresent.
    return Outcome::of(anyLocationExists(tool) ? Outcome::Kind::stillPresent : Outcome::Kind::removed);
}

std::optional<std::string> lastLines(std::string_view text) {
    std::vector<std::string_view> kept;
    const auto lines = TextLines::split(text);
    for (const auto& line : lines)
        if (const auto trimmed = TextLines::trimmedSpacesAndTabs(line); !trimmed.empty()) kept.push_back(trimmed);
    if (kept.empty()) return std::nullopt;
    // Nine kept lines give first = 3, so indexes 3 to 8 are joined. The comparison guards the
    // subtraction, which would wrap around in size_t for fewer than six lines.
    const size_t first = kept.size() > messageLineCount ? kept.size() - messageLineCount : 0;
    std::string joined;
    for (size_t i = first; i < kept.size(); ++i) joined += (i == first ? "" : "\n") + std::string(kept[i]);
    return joined;
}

}  // namespace vantorel::PackageManagerUninstaller
