#include "support/Sandbox.h"

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <system_error>

namespace vantorel::fixtures {
namespace {

std::filesystem::path sandbox;
pid_t owner = 0;

// Only the process that made the sandbox removes it: a forked child that
// exits must not take its parent's folders away.
void removeSandbox() {
    if (owner != ::getpid() || sandbox.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(sandbox, ignored);
}

}  // namespace

void enterTestSandbox() {
    if (!sandbox.empty()) return;
    std::string pattern = (std::filesystem::temp_directory_path() / "vantorel-sandbox-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    sandbox = pattern;
    owner = ::getpid();
    std::atexit(removeSandbox);
    for (const char* name : {"home", "data", "config", "cache"}) std::filesystem::create_directories(sandbox / name);
    ::setenv("XCTestSessionIdentifier", "gtest", 1);
    ::setenv("HOME", (sandbox / "home").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (sandbox / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (sandbox / "config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (sandbox / "cache").c_str(), 1);
}

std::filesystem::path testSandbox() {
    return sandbox;
}

}  // namespace vantorel::fixtures
