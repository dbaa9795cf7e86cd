/*
 * Detects a test host from environment variables and gives such a run a support folder path of its
 * own. The environment is passed in as a map, so detection can also be run on a made-up one.
 */
#include "Utilities/TestHost.h"

#include <unistd.h>

#include "Utilities/Uuid.h"

extern char** environ;

namespace vantorel::TestHost {

Environment processEnvironment() {
    Environment environment;
    for (char** entry = environ; entry && *entry; ++entry) {
        std::string text = *entry;
        // Splits at the first equals sign, so "A=b=c" gives "A" the value "b=c".
        auto equals = text.find('=');
        if (equals == std::string::npos)
            environment[text] = "";
        else
            environment[text.substr(0, equals)] = text.substr(equals + 1);
    }
    return environment;
}

bool isActive(const Environment& environment) {
    static constexpr const char* markers[] = {"XCTestConfigurationFilePath", "XCTestBundlePath",
                                              "XCTestSessionIdentifier"};
    for (const char* name : markers)
        if (environment.contains(name)) return true;
    return false;
}

bool isActive() {
    return isActive(processEnvironment());
}

std::filesystem::path supportDirectory() {
    // Built on the first call and kept, because a new UUID each time would give a different
    // folder.
    static const std::filesystem::path directory = [] {
        std::error_code error;
        auto temporary = std::filesystem::temp_directory_path(error);
        if (error) temporary = "/tmp";
        return temporary / ("KestroTestSupport-" + std::to_string(getpid()) + "-" + makeUuidString());
    }();
    return directory;
}

}  // namespace vantorel::TestHost
