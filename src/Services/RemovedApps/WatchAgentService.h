#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The registration of the watch agent with the user's service manager:
// whether it is registered, registering it (which also starts it) and
// unregistering it (which also stops it). The service manager's answer is
// the only truth; nothing is remembered here.
namespace vantorel {

enum class WatchAgentStatus { notRegistered, enabled, requiresApproval, notFound };

class WatchAgentService {
public:
    virtual ~WatchAgentService() = default;
    // Each call may block for as long as the service manager takes: never on
    // the main thread for registering and unregistering.
    virtual WatchAgentStatus status() = 0;
    // Why it failed, else none.
    virtual std::optional<std::string> registerAgent() = 0;
    virtual std::optional<std::string> unregisterAgent() = 0;
};

// The agent as a systemd user unit that restarts it whenever it stops. The
// unit file lies in the user's unit folder; without a user manager the
// agent's status is "not found" and registering fails.
class SystemdUserAgentService final : public WatchAgentService {
public:
    struct Settings {
        std::filesystem::path agentExecutable{};
        // "$XDG_CONFIG_HOME/systemd/user".
        std::filesystem::path unitFolder{};
        // The user manager's private socket; present only while it runs.
        std::filesystem::path userManagerSocket{};
        double timeoutSeconds = 10;
    };

    static constexpr std::string_view unitName = "local.vantorel.watch.service";

    explicit SystemdUserAgentService(Settings settings) : settings_(std::move(settings)) {}

    WatchAgentStatus status() override;
    std::optional<std::string> registerAgent() override;
    std::optional<std::string> unregisterAgent() override;

    // The agent of the given bundle, this user's unit folder and manager.
    static Settings live(const std::filesystem::path& agentExecutable);
    // The unit file's text; none when the path cannot be written into an
    // ExecStart line (a control character in it).
    static std::optional<std::string> unitText(const std::filesystem::path& agentExecutable);
    // One ExecStart word, quoted so that systemd passes it on unchanged:
    // no specifier, variable or escape in the path takes effect.
    static std::optional<std::string> quotedExecWord(std::string_view word);

private:
    std::optional<std::string> systemctl(std::initializer_list<std::string> arguments) const;

    Settings settings_;
};

}  // namespace vantorel
