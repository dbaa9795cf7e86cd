#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace vantorel::fixtures {

// An outside tool replaced by a small shell script for one test. The script
// is put in place through the tool-path table; every run appends its
// arguments (one line, separated by the unit separator) to a log the test
// reads back. The previous table returns when the fake goes.
class FakeTool {
public:
    // `body` is the shell script after the logging preamble ("echo hi; exit 3").
    FakeTool(std::string name, const std::string& body);
    ~FakeTool();
    FakeTool(const FakeTool&) = delete;
    FakeTool& operator=(const FakeTool&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The argument lists of every run so far, oldest first.
    std::vector<std::vector<std::string>> invocations() const;

private:
    std::string name_;
    std::filesystem::path folder_;
    std::filesystem::path path_;
    std::filesystem::path log_;
    std::map<std::string, std::string> previousTable_;
};

}  // namespace vantorel::fixtures
