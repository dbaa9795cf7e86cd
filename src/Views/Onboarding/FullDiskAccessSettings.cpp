#include "Views/Onboarding/FullDiskAccessSettings.h"

namespace vantorel {

void openFullDiskAccessSettings() {}

}  // namespace vantorel
