#pragma once

#include <string>

namespace vantorel::AIModelScanPolicy {

// Whether the path is the shared Hugging Face model cache under the home
// folder's Library/Caches, or inside it. Letter case is ignored (the Mac's
// file system ignores it too); a string test only, no file access.
bool isAppModelCachePath(const std::string& path, const std::string& home);

}  // namespace vantorel::AIModelScanPolicy
