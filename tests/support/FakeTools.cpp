/*
 * Puts a logging shell script in place of a named tool and reads back how it was called. The
 * constructor saves the tool-path table before pointing the name at the script; the destructor
 * puts the saved table back and deletes the folder. Script and log both live in that folder, so
 * invocations are read while the object is alive.
 */
#include "support/FakeTools.h"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include "Platform/ToolPaths.h"

namespace vantorel::fixtures {

FakeTool::FakeTool(std::string name, const std::string& body)
    : name_(std::move(name)), previousTable_(ToolPaths::snapshot()) {
    std::error_code error;
    auto temporary = std::filesystem::temp_directory_path(error);
    if (error) temporary = "/tmp";
    std::string pattern = (temporary / "vantorel-tool-XXXXXX").string();
    // mkdtemp fills in the X's inside the buffer itself, so pattern holds the real folder name
    // afterwards.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot create a fake tool folder");
    folder_ = pattern;
    path_ = folder_ / name_;
    log_ = folder_ / "invocations.log";
    {
        std::ofstream script(path_);
        // One write per run, so runs at the same time never mix their lines.
        script << "#!/bin/sh\n"
               << "( IFS=$(printf '\\037'); printf '%s\\n' \"$*\" ) >> '" << log_.string() << "'\n"
               << body << "\n";
    }
    ::chmod(path_.c_str(), 0755);
    ToolPaths::set(name_, path_.string());
}

FakeTool::~FakeTool() {
    // The whole saved table returns, not just this name, so overlapping fakes must go in reverse
    // order of creation.
    ToolPaths::restore(previousTable_);
    std::error_code error;
    std::filesystem::remove_all(folder_, error);
}

std::vector<std::vector<std::string>> FakeTool::invocations() const {
    std::vector<std::vector<std::string>> runs;
    std::ifstream in(log_);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> arguments;
        if (!line.empty()) {
            std::stringstream stream(line);
            std::string argument;
            while (std::getline(stream, argument, '\037')) arguments.push_back(argument);
        }
        runs.push_back(arguments);
    }
    return runs;
}

}  // namespace vantorel::fixtures
