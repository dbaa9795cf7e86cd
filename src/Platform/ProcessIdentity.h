#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

// Whether a running process speaks for an installed executable. A path a
// process names, or the name it gives itself, proves nothing: only the file
// the kernel runs for it does, and only while nothing the executable never
// named was loaded into it. The helper, the helper's relay and the watch
// agent judge the processes they serve by these same rules.
namespace vantorel::ProcessIdentity {

// The first variable of an environment block ("NAME=value", each ended by
// a NUL) that makes the loader run code the executable never named
// (LD_PRELOAD, LD_LIBRARY_PATH, LD_AUDIT, with a value); empty when none.
std::string_view loaderVariableIn(std::string_view environment);

// Why process `pid` does not speak for the executable at `executable`: it
// runs another file (compared by device and inode through the process's own
// executable), it cannot be examined, or its environment names a loader
// variable. None when it does.
std::optional<std::string> problemSpeakingFor(pid_t pid, const std::filesystem::path& executable);

}  // namespace vantorel::ProcessIdentity
