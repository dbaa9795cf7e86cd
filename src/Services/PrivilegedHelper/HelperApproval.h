#pragma once

#include <filesystem>

#include "Services/PrivilegedHelper/HelperPeer.h"
#include "Services/PrivilegedHelper/KestroHelperProtocol.h"

namespace vantorel::HelperApproval {

// Asks polkit whether an administrator lets this process move items as
// root (the action "local.vantorel.helper.move", which asks for an
// administrator's password every time). The checker runs by its absolute
// path with no environment at all, and may show its dialog for as long as
// the user needs. Its exit status decides: 0 approved, 1 to 3 (not
// authorized, dismissed, no agent to ask) `notAdministrator`, anything else
// or no start at all `approvalUnavailable`.
KestroHelperProtocol::HelperMoveRefusal askPolkit(const std::filesystem::path& pkcheck, const HelperPeer& peer);

}  // namespace vantorel::HelperApproval
