#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "BenchTiming.h"
#include "Utilities/ProcessRunner.h"

namespace vantorel::bench {

// 2,000 folders of 100 files each (a quarter one level down), nested a
// little as real caches are, with files of uneven sizes.
inline std::vector<std::filesystem::path> buildSizingTree(const std::filesystem::path& root) {
    constexpr int folderCount = 2000;
    constexpr int filesPerFolder = 100;
    std::vector<std::filesystem::path> folders;
    folders.reserve(folderCount);
    std::string contents;
    for (int folder = 0; folder < folderCount; ++folder) {
        const auto path = root / fmt::format("group{}", folder % 20) / fmt::format("folder{}", folder);
        std::filesystem::create_directories(path / "sub");
        for (int file = 0; file < filesPerFolder; ++file) {
            contents.assign(static_cast<std::size_t>(((folder * 7 + file * 13) % 64 + 1) * 100), 'x');
            std::ofstream(path / (file % 4 == 0 ? "sub" : ".") / fmt::format("f{}", file), std::ios::binary)
                << contents;
        }
        folders.push_back(path);
    }
    return folders;
}

// The arguments of one `du -sk` run over `folders`, its output NUL-terminated
// so that no name can be mistaken for another.
inline std::vector<std::string> duArguments(const std::vector<std::filesystem::path>& folders) {
    std::vector<std::string> arguments{"-sk0", "--"};
    for (const auto& folder : folders) arguments.push_back(folder.string());
    return arguments;
}

// Path to bytes from `du -sk0` output.
inline std::unordered_map<std::string, std::int64_t> duSizes(const std::optional<ProcessRunner::Output>& du) {
    std::unordered_map<std::string, std::int64_t> sizes;
    if (!du) return sizes;
    std::string_view rest = du->stdout;
    while (!rest.empty()) {
        const auto end = rest.find('\0');
        const auto line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        const auto tab = line.find('\t');
        if (tab == std::string_view::npos) continue;
        sizes[std::string(line.substr(tab + 1))] = std::atoll(std::string(line.substr(0, tab)).c_str()) * 1024;
    }
    return sizes;
}

template <typename Sizes>
std::int64_t totalOf(const Sizes& sizes) {
    std::int64_t total = 0;
    for (const auto& entry : sizes) total += entry.second;
    return total;
}

// How many of du's sizes the other sizes miss or differ from.
template <typename Sizes>
std::size_t differencesFromDu(const Sizes& sizes, const std::unordered_map<std::string, std::int64_t>& du) {
    std::size_t differences = du.size() == sizes.size() ? 0 : 1;
    for (const auto& [path, bytes] : du) {
        const auto found = sizes.find(path);
        if (found == sizes.end() || found->second != bytes) ++differences;
    }
    return differences;
}

}  // namespace vantorel::bench
