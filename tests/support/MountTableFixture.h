#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace vantorel::fixtures {

struct FixtureMount {
    std::filesystem::path point;
    std::string type = "ext4";
    std::string options = "rw,relatime";
    std::string source = "/dev/sdb1";
};

// A mount point as the kernel writes it: a space as "\040".
inline std::string escaped(const std::string& point) {
    std::string out;
    for (const char c : point) out += c == ' ' ? std::string("\\040") : std::string(1, c);
    return out;
}

// Writes a mount table: the root file system, then `mounts`.
inline void writeMountTable(const std::filesystem::path& table, const std::vector<FixtureMount>& mounts) {
    std::filesystem::create_directories(table.parent_path());
    std::ofstream out(table);
    out << "1 0 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n";
    int id = 2;
    for (const auto& mount : mounts) {
        ++id;
        out << id << " 1 8:" << id << " / " << escaped(mount.point.string()) << " " << mount.options << " shared:1 - "
            << mount.type << " " << mount.source << " rw\n";
    }
}

}  // namespace vantorel::fixtures
