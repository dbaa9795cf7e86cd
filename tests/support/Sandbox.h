#pragma once

namespace vantorel::fixtures {

// Makes this process a test host with its home, data, config and cache
// folders in a temporary sandbox, unless the test runner already did. Called
// first thing by every test main, so a test binary started by hand cannot
// reach the real home folder, defaults or support folder either.
void enterTestSandbox();

}  // namespace vantorel::fixtures
