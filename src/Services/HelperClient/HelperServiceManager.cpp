/*
 * Reads and changes the helper's registration by running `systemctl` and `pkexec`. The state kept
 * between calls is the shared `prompt_` flag: `registerService` raises it, the finished prompt
 * lowers it, and `status` reports it ahead of anything systemd says. Installing runs in the
 * background, while removal blocks its caller.
 */
#include "Services/HelperClient/HelperServiceManager.h"

#include <system_error>
#include <unistd.h>

#include "Platform/ToolPaths.h"
#include "Utilities/ProcessRunner.h"
#include "Platform/RunningExecutable.h"

namespace vantorel {

namespace {

constexpr double systemctlTimeoutSeconds = 10;

std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

}  // namespace

SystemdHelperService::SystemdHelperService(Settings settings) : settings_(std::move(settings)) {}

SystemdHelperService::Settings SystemdHelperService::live() {
    return {
        .helperExecutable = RunningExecutable::sibling("local.vantorel.helper"),
        .systemdRuntime = "/run/systemd/system",
    };
}

HelperServiceStatus SystemdHelperService::status() {
    {
        // The lock covers only the flag and is released before `systemctl` runs, which may block
        // for up to ten seconds.
        std::lock_guard guard(prompt_->lock);
        if (prompt_->open) return HelperServiceStatus::requiresApproval;
    }
    std::error_code error;
    if (!std::filesystem::is_directory(settings_.systemdRuntime, error)) return HelperServiceStatus::notFound;
    const auto output =
        ProcessRunner::run(ToolPaths::path("systemctl"), {"is-enabled", socketUnit}, systemctlTimeoutSeconds);
    // The exit status alone is not enough: `systemctl is-enabled` also succeeds for states such as
    // "static". The output "enabled\n" matches once trimmed, while "enabled-runtime" does not.
    if (output && output->succeeded() && trimmed(output->stdoutText()) == "enabled")
        return HelperServiceStatus::enabled;
    return HelperServiceStatus::notRegistered;
}

std::optional<std::string> SystemdHelperService::registerService() {
    std::error_code error;
    if (!std::filesystem::is_regular_file(settings_.helperExecutable, error))
        return "the helper is missing from the application bundle";
    {
        std::lock_guard guard(prompt_->lock);
        // A prompt already showing counts as success, and no second one is started.
        if (prompt_->open) return std::nullopt;
        // Raised before the launch, so `status` reads "requires approval" at once and the
        // completion below cannot be overwritten by a late `true`.
        prompt_->open = true;
    }
    // The prompt stays open while the administrator decides; the status
    // reads "requires approval" until then, and the socket unit's state after.
    ProcessRunner::runAsync(ToolPaths::path("pkexec"), {settings_.helperExecutable.string(), "--install"},
                            settings_.promptTimeoutSeconds, std::nullopt,
                            [prompt = prompt_](std::optional<ProcessRunner::Output>) {
                                // Captures the shared `Prompt`, not `this`, so the flag and its
                                // mutex still exist if the service object is gone by now.
                                std::lock_guard guard(prompt->lock);
                                prompt->open = false;
                            });
    return std::nullopt;
}

std::optional<std::string> SystemdHelperService::unregisterService() {
    const auto output =
        ProcessRunner::run(ToolPaths::path("pkexec"), {settings_.helperExecutable.string(), "--uninstall"},
                           settings_.promptTimeoutSeconds);
    // No output means there is no exit status to read, so this comes before the tests on `output`.
    if (!output) return std::string("pkexec could not start");
    if (output->timedOut) return std::string("the administrator's approval timed out");
    // pkexec answers 126 when the prompt was dismissed and 127 when no
    // administrator could be asked.
    if (output->status == 126 || output->status == 127) return std::string("the administrator did not approve");
    if (output->status != 0) return "the helper's removal ended with status " + std::to_string(output->status);
    return std::nullopt;
}

void SystemdHelperService::openApprovalPrompt() {
    {
        std::lock_guard guard(prompt_->lock);
        if (prompt_->open) return;
    }
    // Called with the lock released, since `registerService` takes the same non-recursive mutex.
    // It tests the flag again, so two callers that both got past the check above still open one
    // prompt.
    registerService();
}

}  // namespace vantorel
