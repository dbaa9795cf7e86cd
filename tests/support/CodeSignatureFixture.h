#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Platform/AtomicFile.h"
#include "Services/Apps/CodeSignature.h"

namespace vantorel::fixtures {

// Signs the code at `url` the way this machine's signatures are kept: a
// record with its identifier, team and the app groups of its entitlements.
inline void sign(const std::filesystem::path& url, std::optional<std::string> identifier,
                 std::optional<std::string> teamID, const std::vector<std::string>& groups = {}) {
    nlohmann::json record = nlohmann::json::object();
    if (identifier) record["identifier"] = *identifier;
    if (teamID) record["teamID"] = *teamID;
    record["entitlements"] = {{"com.apple.security.application-groups", groups}};
    AtomicFile::write(CodeSignature::recordFile(url), record.dump());
}

// A signature record that cannot be read.
inline void damageSignature(const std::filesystem::path& url) {
    AtomicFile::write(CodeSignature::recordFile(url), "{not json");
}

}  // namespace vantorel::fixtures
