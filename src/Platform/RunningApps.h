#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vantorel {

// One running process as the rules that look for apps in use see it.
struct RunningProcess {
    int32_t pid = 0;
    std::optional<std::string> executablePath;    // standardized
    std::optional<std::string> bundlePath;        // the innermost ".app" holding the executable
    std::optional<std::string> bundleIdentifier;  // that bundle's CFBundleIdentifier

    bool operator==(const RunningProcess&) const = default;
};

// The answer of a signal-0 probe of a process number.
enum class ProcessProbe {
    exists,        // the process is there and may be signalled
    notPermitted,  // the process is there but belongs to someone else (EPERM)
    absent,        // any other failure: no such process, or it cannot be told
};

// The running processes of the machine and their executables. The live
// implementation reads /proc; tests install a fixed list, since they run as
// root and cannot make a probe fail the way a user's process would.
class RunningApps {
public:
    virtual ~RunningApps() = default;

    // Every process whose executable can be seen, in process-number order.
    virtual std::vector<RunningProcess> processes() const = 0;
    // The executable of one process; none when it cannot be read.
    virtual std::optional<std::string> executablePath(int32_t pid) const = 0;
    virtual ProcessProbe probe(int32_t pid) const = 0;

    // Whether a process runs from an application with exactly this bundle
    // identifier; processes without one are passed over.
    bool isAppRunning(const std::string& bundleID) const;

    // The processes whose executable lies in the bundle (a standardized
    // path) and that the user may signal, in process-number order: the
    // running copies of that one bundle, never a copy elsewhere on disk.
    std::vector<int32_t> copiesRunningFrom(const std::string& bundlePath) const;

    // Asks the process to quit the way the app quits itself when the user
    // does, so it may ask to save first; false when nothing could be asked.
    // Never a signal: a signal can lose unsaved work. The base asks through
    // the process-wide quit request (none installed: nothing is asked).
    virtual bool requestQuit(int32_t pid) const;

    // The quit request of the desktop session, installed once at start-up.
    using QuitRequest = std::function<bool(int32_t pid)>;
    static void setQuitRequest(QuitRequest request);

    // The process-wide instance (the /proc reader unless a test installed one).
    static std::shared_ptr<const RunningApps> shared();
    static void setShared(std::shared_ptr<const RunningApps> apps);
};

// The live processes, from /proc.
class ProcRunningApps final : public RunningApps {
public:
    std::vector<RunningProcess> processes() const override;
    std::optional<std::string> executablePath(int32_t pid) const override;
    ProcessProbe probe(int32_t pid) const override;
};

// The innermost folder ending in ".app" on the way to `path`, if any.
std::optional<std::string> enclosingAppBundle(const std::string& path);

}  // namespace vantorel
