#pragma once

#include <map>
#include <string>

namespace vantorel {

// The one table of outside tools' executables. Every tool runs through
// ProcessRunner from the path given here; tests replace entries with fake
// scripts. A tool missing on this machine simply fails to start.
namespace ToolPaths {

// The executable for a tool name such as "lsof", "git" or "xcrun".
std::string path(const std::string& tool);

// Replaces (or adds) one entry for the rest of the process; tests restore
// the previous table with `restore`.
void set(const std::string& tool, const std::string& executable);
std::map<std::string, std::string> snapshot();
void restore(std::map<std::string, std::string> table);

}  // namespace ToolPaths
}  // namespace vantorel
