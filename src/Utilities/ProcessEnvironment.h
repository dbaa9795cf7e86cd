#pragma once

#include <map>
#include <string>

namespace vantorel {

// This process's environment variables, read afresh.
std::map<std::string, std::string> processEnvironment();

}  // namespace vantorel
