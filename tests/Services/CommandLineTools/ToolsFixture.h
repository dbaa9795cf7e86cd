#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "support/TempHome.h"

namespace vantorel::fixtures {

// A file the user may run, below the home folder or at an absolute path.
inline std::filesystem::path writeExecutable(const TempHome& home, std::string_view relative,
                                             std::string_view contents = "#!/bin/sh\n") {
    const auto path = home.writeFile(relative, contents);
    ::chmod(path.c_str(), 0755);
    return path;
}

}  // namespace vantorel::fixtures
