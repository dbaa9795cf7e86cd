#pragma once

// Allocations that Qt, fontconfig, the graphics stack and OpenSSL (its
// per-thread state of pool threads still alive at exit) keep for the life
// of the process; they are not ours. Every test main includes this once, so
// the leak checker reads the list whatever environment starts the test.
extern "C" __attribute__((used)) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\n"
           "leak:libQt6\n"
           "leak:libEGL\n"
           "leak:libGLX\n"
           "leak:libdbus\n"
           "leak:libglib\n"
           "leak:libcrypto\n";
}
