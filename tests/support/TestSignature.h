#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace vantorel::fixtures {

// The anti-virus industry's harmless test file, assembled at run time so no
// binary holds it whole.
inline std::string testSignatureFile() {
    return std::string("X5O!P%@AP[4\\PZX54(P^)7CC)7}$EICAR") + "-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*";
}

// A ClamAV database folder of one signature that matches the test file, so
// a scan needs no download and starts in a fraction of a second. ClamAV
// reports its name with ".UNOFFICIAL" appended.
inline void writeTestSignatureDatabase(const std::filesystem::path& folder, std::string_view name) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string pattern;
    for (const char byte : testSignatureFile()) {
        pattern += digits[(static_cast<unsigned char>(byte) >> 4) & 0xF];
        pattern += digits[static_cast<unsigned char>(byte) & 0xF];
    }
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "test.ndb") << name << ":0:*:" << pattern << "\n";
}

}  // namespace vantorel::fixtures
