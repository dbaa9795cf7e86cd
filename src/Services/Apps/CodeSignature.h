#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace vantorel {

// The identity a piece of code carries in its signature: its signing
// identifier, its developer team and the app groups its entitlements
// declare.
//
// This machine has no code signing, so the signature is a small record that
// a signed bundle carries at "Contents/_CodeSignature/signature.json" (or
// "_CodeSignature/signature.json" in a flat bundle), and that a bare program
// carries beside itself as "<program>.signature.json": a JSON object with
// "identifier", "teamID" and "entitlements". Code without a record is
// unsigned; a record that cannot be read is a signature that cannot be read.
struct CodeSignature {
    std::optional<std::string> identifier;
    std::optional<std::string> teamID;
    std::vector<std::string> appGroups;  // as written, duplicates kept

    // None when nothing is there or the record cannot be read; a signature
    // without identity for unsigned code. Reads only; safe on any thread.
    static std::optional<CodeSignature> read(const std::filesystem::path& url);
    // The groups of "com.apple.security.application-groups" then of
    // "com.apple.private.security.restricted-application-groups", each a
    // list of texts or a single text.
    static std::vector<std::string> appGroupsFromEntitlements(const nlohmann::json& entitlements);
    // Where the record of the code at `url` lies (whether or not it exists).
    static std::filesystem::path recordFile(const std::filesystem::path& url);

    bool operator==(const CodeSignature&) const = default;
};

}  // namespace vantorel
