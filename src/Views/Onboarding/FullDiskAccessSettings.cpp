/*
 * The opener returns at once and the query answers false.
 */
#include "Views/Onboarding/FullDiskAccessSettings.h"

namespace vantorel {

void openFullDiskAccessSettings() {}

bool canOpenFullDiskAccessSettings() {
    return false;
}

}  // namespace vantorel
