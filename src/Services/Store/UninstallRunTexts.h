#pragma once

#include <string>
#include <vector>

#include "Models/UninstallPlans.h"

// The texts that tell the user what an uninstall or a leftover cleanup did
// not do. Pure functions of their arguments, localised when made.
namespace vantorel::UninstallRunTexts {

// Names the apps whose return kept some leftovers: each kept item's owner
// is its headline (a removed app's leftovers carry that app's name there),
// named once each, in plain string order.
std::string keptOwnersMessage(const std::vector<UninstallItem>& kept);

}  // namespace vantorel::UninstallRunTexts
