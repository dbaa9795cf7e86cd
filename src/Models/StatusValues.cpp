/*
 * Ties two status enums to their stored names, with one table for each, and forwards the text,
 * parsing and JSON functions of both to RawValueTable. Writing and reading go through the same
 * table, so a status is spelled in one place for both directions.
 */
#include "Models/GitWorktreeStatus.h"
#include "Models/RawValues.h"
#include "Models/ReinstallSafetyStatus.h"

namespace vantorel {
namespace {

// The row count is part of the table's type, so a new status needs its row here and a higher count
// as well.
constexpr RawValueTable<ReinstallSafetyStatus, 3> reinstallTable{{{
    {ReinstallSafetyStatus::reinstallable, "reinstallable"},
    {ReinstallSafetyStatus::missingLockfile, "missingLockfile"},
    {ReinstallSafetyStatus::notApplicable, "notApplicable"},
}}};

constexpr RawValueTable<GitWorktreeStatus, 3> gitTable{{{
    {GitWorktreeStatus::unknown, "unknown"},
    {GitWorktreeStatus::clean, "clean"},
    {GitWorktreeStatus::dirty, "dirty"},
}}};

}  // namespace

std::string_view rawValue(ReinstallSafetyStatus status) {
    return reinstallTable.text(status);
}
std::optional<ReinstallSafetyStatus> reinstallSafetyStatusFromRawValue(std::string_view raw) {
    return reinstallTable.parse(raw);
}
void to_json(nlohmann::json& json, ReinstallSafetyStatus status) {
    reinstallTable.encode(json, status);
}
void from_json(const nlohmann::json& json, ReinstallSafetyStatus& status) {
    reinstallTable.decode(json, status, "reinstall safety status");
}

std::string_view rawValue(GitWorktreeStatus status) {
    return gitTable.text(status);
}
std::optional<GitWorktreeStatus> gitWorktreeStatusFromRawValue(std::string_view raw) {
    return gitTable.parse(raw);
}
void to_json(nlohmann::json& json, GitWorktreeStatus status) {
    gitTable.encode(json, status);
}
void from_json(const nlohmann::json& json, GitWorktreeStatus& status) {
    gitTable.decode(json, status, "git worktree status");
}

}  // namespace vantorel
