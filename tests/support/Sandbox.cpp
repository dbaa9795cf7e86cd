#include "support/Sandbox.h"

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

namespace vantorel::fixtures {
namespace {

std::filesystem::path sandbox;
pid_t owner = 0;

// The support folder the product uses under a test host lies in the
// temporary folder, named after the process ("KestroTestSupport-<pid>-..."),
// outside the sandbox: this process's goes with it.
void removeSupportFolders() {
    std::error_code error;
    const auto prefix = "KestroTestSupport-" + std::to_string(::getpid()) + "-";
    std::vector<std::filesystem::path> found;
    for (std::filesystem::directory_iterator entry(std::filesystem::temp_directory_path(error), error), end;
         !error && entry != end; entry.increment(error))
        if (entry->path().filename().string().starts_with(prefix)) found.push_back(entry->path());
    for (const auto& folder : found) std::filesystem::remove_all(folder, error);
}

// Only the process that made the sandbox removes it: a forked child that
// exits must not take its parent's folders away. It runs at every exit, a
// failed test's too.
void removeSandbox() {
    if (owner != ::getpid() || sandbox.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(sandbox, ignored);
    removeSupportFolders();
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
