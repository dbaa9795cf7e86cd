#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "Services/PrivilegedHelper/HelperPeer.h"
#include "Services/PrivilegedHelper/KestroHelperProtocol.h"

namespace vantorel::HelperApproval {

// Asks polkit whether an administrator lets this process move items as
// root (the action "local.vantorel.helper.move", which asks for an
// administrator's password every time). The items go along as the
// request's details ("paths", one a line, and "count"), so the dialog can
// name what moves. The checker runs by its absolute path with no
// environment at all, and may show its dialog for as long as the user
// needs. Its exit status decides: 0 approved, 1 to 3 (not authorized,
// dismissed, no agent to ask) `notAdministrator`, anything else or no start
// at all `approvalUnavailable`.
KestroHelperProtocol::HelperMoveRefusal askPolkit(const std::filesystem::path& pkcheck, const HelperPeer& peer,
                                                  const std::vector<std::string>& paths);

// The "paths" detail: the first paths, one a line, each shown as readable
// text (bytes that are no UTF-8, control characters and "\" as "\xNN"
// escapes, so a name can neither break the message nor pose as two lines),
// long ones shortened, then how many more there are.
std::string pathsDetail(const std::vector<std::string>& paths);

}  // namespace vantorel::HelperApproval
