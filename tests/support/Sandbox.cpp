#include "support/Sandbox.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace vantorel::fixtures {

void enterTestSandbox() {
    if (std::getenv("XCTestSessionIdentifier")) return;
    std::string pattern = (std::filesystem::temp_directory_path() / "vantorel-sandbox-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    const std::filesystem::path sandbox = pattern;
    for (const char* name : {"home", "data", "config", "cache"}) std::filesystem::create_directories(sandbox / name);
    ::setenv("XCTestSessionIdentifier", "gtest", 1);
    ::setenv("HOME", (sandbox / "home").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (sandbox / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (sandbox / "config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (sandbox / "cache").c_str(), 1);
}

}  // namespace vantorel::fixtures
