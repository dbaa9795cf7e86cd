#pragma once

#include <optional>

#include "Models/DeveloperFindings.h"

// The developer scan's findings narrowed to what the deletion safety policy
// offers for cleanup now.
namespace vantorel::DeletionSafetyPolicy {

// Keeps the offered folders of a tool row and re-derives its size,
// detection and selection from the sizes recorded for them. None when no
// folder is offered. The row is rebuilt even when every folder stays.
std::optional<DevTool> devToolFilteredToOfferedCleanup(const DevTool& tool);
// Keeps the offered artefacts of a project; none when nothing is left.
std::optional<ProjectGroup> projectGroupFilteredToOfferedCleanup(const ProjectGroup& group);
// The device when its data folder is offered.
std::optional<SimulatorDevice> simulatorFilteredToOfferedCleanup(const SimulatorDevice& device);

}  // namespace vantorel::DeletionSafetyPolicy
