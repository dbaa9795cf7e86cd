#pragma once

#include <string>

#include "Utilities/ProcessRunner.h"

namespace vantorel::fixtures {

// One run of a tool as a test describes it.
inline ProcessRunner::Output toolOutput(int status, std::string out = {}, std::string err = {}, bool timedOut = false) {
    ProcessRunner::Output output;
    output.status = status;
    output.stdout = std::move(out);
    output.stderr = std::move(err);
    output.timedOut = timedOut;
    return output;
}

}  // namespace vantorel::fixtures
