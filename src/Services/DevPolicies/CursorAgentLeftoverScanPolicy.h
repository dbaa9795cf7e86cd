#pragma once

#include <string>

namespace vantorel {

// Project folders the Cursor coding agent leaves behind. Not built yet:
// every answer refuses.
namespace CursorAgentLeftoverScanPolicy {
bool isWhitelistedPath(const std::string& path, const std::string& home);
bool looksLikeCursorLeftoverPath(const std::string& path, const std::string& home);
}  // namespace CursorAgentLeftoverScanPolicy

}  // namespace vantorel
