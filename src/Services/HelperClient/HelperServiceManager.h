#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

// The system's registration of the privileged helper: whether its service is
// on, turning it on (which an administrator approves) and off. The
// application keeps no record of its own; the service manager's answer is
// the only truth.
namespace vantorel {

// The numbers are the ones logged and shown in failure details.
enum class HelperServiceStatus : int {
    notRegistered = 0,
    enabled = 1,
    requiresApproval = 2,
    notFound = 3,
};

class HelperServiceManager {
public:
    virtual ~HelperServiceManager() = default;
    // Safe on any thread; may block for as long as the service manager takes.
    virtual HelperServiceStatus status() = 0;
    // Starts turning the service on and returns at once; the status tells
    // how it went. Why it could not even start, else none.
    virtual std::optional<std::string> registerService() = 0;
    // Turns the service off and waits for the answer. Why it failed, else none.
    virtual std::optional<std::string> unregisterService() = 0;
    // Shows the administrator's approval again when none is showing.
    virtual void openApprovalPrompt() = 0;
};

// The helper as systemd units that its own install mode writes, run through
// `pkexec` so an administrator approves every change. The service is
// enabled while its socket unit is; it waits for approval while the
// administrator's prompt is open; it is not found where systemd does not run.
class SystemdHelperService final : public HelperServiceManager {
public:
    struct Settings {
        // The helper executable inside the application bundle.
        std::filesystem::path helperExecutable{};
        // A folder that exists only while systemd runs the machine.
        std::filesystem::path systemdRuntime{};
        // How long an administrator may take to answer the prompt.
        double promptTimeoutSeconds = 900;
    };

    static constexpr const char* socketUnit = "local.vantorel.helper.socket";

    explicit SystemdHelperService(Settings settings);

    HelperServiceStatus status() override;
    std::optional<std::string> registerService() override;
    std::optional<std::string> unregisterService() override;
    void openApprovalPrompt() override;

    // The helper beside this executable, and this machine's systemd folder
    // ("/run/systemd/system").
    static Settings live();

private:
    struct Prompt {
        std::mutex lock;
        bool open = false;
    };

    Settings settings_;
    // Shared with the running prompt, which may outlive this object.
    std::shared_ptr<Prompt> prompt_ = std::make_shared<Prompt>();
};

}  // namespace vantorel
