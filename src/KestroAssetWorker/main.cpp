// The asset worker's entry: one operation, one JSON reply, status 0.
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "Services/AssetWorker/KestroAssetWorkerMain.h"

int main(int argc, char** argv) {
    // Skips the program name. With argc 0 the start would lie past the end, so nothing is skipped
    // and the list is empty.
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    vantorel::UnifiedAssetCalls calls(vantorel::ModelAssetService::live());
    vantorel::KestroAssetWorkerMain::main(arguments, calls, [](std::string_view bytes) {
        while (!bytes.empty()) {
            const auto written = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) return;
            // A write may take only part of the bytes; the loop goes on with the rest.
            bytes.remove_prefix(static_cast<std::size_t>(written));
        }
    });
    return 0;
}
