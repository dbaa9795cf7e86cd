// vantorel-demo-home FOLDER: creates (or completes) a sample Mac-style
// machine in FOLDER with its home at FOLDER/Users/demo, for scripts/run --demo.
#include <cstdio>
#include <exception>
#include <filesystem>

#include "Platform/Clock.h"
#include "support/DemoHome.h"

int main(int argc, char** argv) {
    if (argc != 2 || argv[1][0] == '\0') {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    try {
        const std::filesystem::path base = std::filesystem::absolute(argv[1]);
        const auto summary = vantorel::fixtures::DemoHome::build(base, vantorel::SystemClock().now());
        std::printf("Demo home ready at %s (%d files written, %d kept, %.0f MB)\n",
                    vantorel::fixtures::DemoHome::homeFolder(base).c_str(), summary.filesWritten, summary.filesKept,
                    static_cast<double>(summary.bytes) / 1e6);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "vantorel-demo-home: %s\n", error.what());
        return 1;
    }
}
