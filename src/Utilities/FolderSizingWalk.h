#pragma once

#include <string>
#include <vector>

#include "Utilities/FolderSizing.h"

namespace vantorel::FolderSizing {

// One measuring run over standardized paths, done in this process: each path
// is measured as `du -sk PATH` alone measures it (allocated blocks of the
// path and everything below it, links not followed, a file with several hard
// links counted once, the total rounded up to whole KiB). A path that cannot
// be examined has no entry. With `staysOnVolume` nothing on another device or
// below another mount is counted or entered. The calling thread walks too,
// together with a pool shared by every run of the process, so a run finishes
// even when the pool is busy with other runs.
Sizes measureRun(const std::vector<std::string>& paths, bool staysOnVolume);
// The same run, each size with the path's own modification date.
DatedSizes measureDatedRun(const std::vector<std::string>& paths, bool staysOnVolume);

}  // namespace vantorel::FolderSizing
