#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace vantorel::TestHost {

using Environment = std::map<std::string, std::string>;

// The current process environment as a map.
Environment processEnvironment();

// True when the process runs inside a test host: one of the test-host
// variables is present, whatever its value (an empty value counts).
bool isActive(const Environment& environment);
// The same for the current process environment.
bool isActive();

// The per-run folder that replaces the support folder under a test host:
// "KestroTestSupport-<pid>-<UUID>" in the temporary folder. Computed once,
// the same for the whole process; not created here.
std::filesystem::path supportDirectory();

}  // namespace vantorel::TestHost
