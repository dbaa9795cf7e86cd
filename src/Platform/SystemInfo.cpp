#include "Platform/SystemInfo.h"

#include <charconv>
#include <cstdlib>
#include <sys/utsname.h>

namespace vantorel {

SystemInfo SystemInfo::read(const std::optional<std::string>& trialVersion) {
    SystemInfo info;
    struct utsname name {};
    if (::uname(&name) == 0) info.machine = name.machine;
    if (trialVersion && !trialVersion->empty()) {
        int version = 0;
        const auto* end = trialVersion->data() + trialVersion->size();
        const auto [rest, error] = std::from_chars(trialVersion->data(), end, version);
        if (error == std::errc() && rest == end) {
            info.machine = "arm64";
            info.macOSMajorVersion = version;
        }
    }
    return info;
}

const SystemInfo& SystemInfo::current() {
    static const SystemInfo info = [] {
        const char* trial = std::getenv("VANTOREL_TRIAL_MACOS_VERSION");
        return read(trial ? std::optional<std::string>(trial) : std::nullopt);
    }();
    return info;
}

}  // namespace vantorel
