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
// The sandbox of the test host whose environment this process inherited.
constexpr const char* sandboxVariable = "VANTOREL_TEST_SANDBOX";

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
    // A test host started by another (a death test's child runs the test
    // program again) makes its sandbox inside the one of the test that
    // started it: a child that ends without running its exit handlers, as
    // a death test's does, then leaves nothing behind either.
    auto base = std::filesystem::temp_directory_path();
    std::error_code error;
    if (const char* parent = std::getenv(sandboxVariable);
        parent && *parent == '/' && std::filesystem::is_directory(parent, error))
        base = parent;
    std::string pattern = (base / "vantorel-sandbox-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    sandbox = pattern;
    owner = ::getpid();
    std::atexit(removeSandbox);
    for (const char* name : {"home", "data", "config", "cache"}) std::filesystem::create_directories(sandbox / name);
    ::setenv("XCTestSessionIdentifier", "gtest", 1);
    ::setenv(sandboxVariable, sandbox.c_str(), 1);
    ::setenv("HOME", (sandbox / "home").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (sandbox / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (sandbox / "config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (sandbox / "cache").c_str(), 1);
    // Sockets and locks go here too. Without the variable Qt makes a
    // "runtime-<user>" folder in the temporary folder and leaves it there.
    const auto runtime = sandbox / "runtime";
    std::filesystem::create_directory(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
}

std::filesystem::path testSandbox() {
    return sandbox;
}

}  // namespace vantorel::fixtures
