// A test process in miniature: enters its sandbox like every test main, writes
// one key of the application's defaults file, waits until the other probe
// has written the same key, and prints the value it reads back.
//
//   test_sandbox_probe MINE OTHER MEETING_FOLDER

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include "Platform/UserDefaults.h"
#include "support/Sandbox.h"

int main(int argc, char** argv) {
    vantorel::fixtures::enterTestSandbox();
    if (argc != 4) return 2;
    const std::string mine = argv[1];
    const std::string other = argv[2];
    const std::filesystem::path meeting = argv[3];
    const std::filesystem::path file =
        std::filesystem::path(std::getenv("XDG_CONFIG_HOME")) / "local.vantorel.app" / "defaults.json";

    vantorel::FileUserDefaults(file).set("sandbox.owner", mine);
    std::ofstream(meeting / mine) << "written\n";
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!std::filesystem::exists(meeting / other)) {
        if (std::chrono::steady_clock::now() > giveUp) return 3;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::cout << vantorel::FileUserDefaults(file).stringValue("sandbox.owner").value_or("<none>") << std::endl;
    return 0;
}
