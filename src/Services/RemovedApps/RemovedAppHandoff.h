#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Clock.h"

// Everything the application and its watch agent agree on: the shared
// folder (given by the caller), the bus signals between them, the agent's
// place inside the bundle, how it starts the application, the removal
// records it leaves (a JSON file per removed app, which the application
// reads, expires and deletes), and the list of apps the application took
// away itself, which the agent must not report.
//
// Failures of the disk or of decoding are dropped silently. Any program of
// the user may write into the shared folder, so its records are checked as
// untrusted and reading them can never hang.
namespace vantorel::RemovedAppHandoff {

struct Record {
    std::string path;      // standardized bundle path as the agent indexed it
    std::string bundleID;  // as the bundle declares it
    std::string name;
    std::optional<std::uint64_t> fileNumber;
    std::optional<Date> removedAt;

    bool operator==(const Record&) const = default;
};

inline constexpr std::string_view pendingFolderName = "pending-removals";
inline constexpr std::string_view ignoreFileName = "ignored-removals.json";
// A record older than this is dropped unread by the next read.
inline constexpr std::chrono::seconds maximumAge{604'800};
// How long an app the application removed itself is ignored.
inline constexpr std::chrono::seconds ignoreSpan{600};
// Larger record files are not read.
inline constexpr std::size_t maximumRecordBytes = 64 * 1024;

// The session-bus signals, one string argument each (empty where nothing is
// carried): the application names its own agent copy (`owner`), asks the
// agent to answer (`ping`), is answered with the agent's path (`pong`) and
// tells it the application folders changed (`appFoldersChanged`).
inline constexpr std::string_view objectPath = "/local/vantorel/watch";
inline constexpr std::string_view interfaceName = "local.vantorel.watch";
inline constexpr std::string_view ownerMember = "owner";
inline constexpr std::string_view pingMember = "ping";
inline constexpr std::string_view pongMember = "pong";
inline constexpr std::string_view appFoldersChangedMember = "appFoldersChanged";

// The agent opens the application with these arguments, then the URL.
inline constexpr std::string_view launchURL = "vantorel://removed-apps";
const std::vector<std::string>& launchArguments();

inline constexpr std::string_view agentExecutableName = "local.vantorel.watch";
inline constexpr std::string_view applicationExecutableName = "Vantorel";
// "<app>/Contents/MacOS/local.vantorel.watch".
std::filesystem::path agentExecutable(const std::filesystem::path& app);
// "<app>/Contents/MacOS/Vantorel".
std::filesystem::path applicationExecutable(const std::filesystem::path& app);

std::filesystem::path pendingFolder(const std::filesystem::path& root);
std::filesystem::path ignoreFile(const std::filesystem::path& root);

// Writes one "<UUID>.json" record file atomically (agent side).
void enqueue(const std::filesystem::path& root, const Record& record);
// The live records, oldest first, after deleting unreadable, oversized,
// non-regular and expired entries.
std::vector<Record> pending(const std::filesystem::path& root, Date now);
// Deletes every record naming the same bundle path (standardized on both
// sides).
void discard(const std::filesystem::path& root, const std::string& path, Date now);
void clearPending(const std::filesystem::path& root);

// Puts the paths on the ignore list until `now` + 600 s; expired entries go.
void ignore(const std::filesystem::path& root, const std::vector<std::string>& paths, Date now);
// The same for bundles the application is about to remove, by their
// standardized paths.
void ignoreBundles(const std::filesystem::path& root, const std::vector<std::filesystem::path>& bundles, Date now);
// The path (compared exactly) is on the list after `now`.
bool isIgnored(const std::filesystem::path& root, const std::string& path, Date now);

// The JSON of a record; none when it does not decode whole.
std::string encode(const Record& record);
std::optional<Record> decode(std::string_view json);

}  // namespace vantorel::RemovedAppHandoff
