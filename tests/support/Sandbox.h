#pragma once

#include <filesystem>

namespace vantorel::fixtures {

// Makes this process a test host with home, data, config, cache and runtime
// folders of its own in a new temporary sandbox, removed again when the process
// exits. Called first thing by every test main. Every process gets its own,
// whatever its environment says, so tests running in parallel never share a
// defaults file or a support folder, and a test binary started by hand cannot
// reach the real home folder, defaults or support folder either.
void enterTestSandbox();

// The sandbox of this process; empty before enterTestSandbox.
std::filesystem::path testSandbox();

}  // namespace vantorel::fixtures
