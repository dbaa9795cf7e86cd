#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace vantorel::fixtures {

// The whole contents of a file; empty when it cannot be read.
inline std::string readText(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace vantorel::fixtures
