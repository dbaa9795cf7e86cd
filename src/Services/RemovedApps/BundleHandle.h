#pragma once

#include <optional>
#include <string>

#include "Platform/Descriptor.h"

// A handle on a bundle folder that follows it through renames and moves on
// its volume without keeping it open for reading: an O_PATH descriptor. Its
// only use is to ask where the folder is now.
namespace vantorel::BundleHandle {

// An invalid descriptor when the folder cannot be opened (or is a link).
Descriptor open(const std::string& path);

// The path the descriptor refers to now (the kernel's view, which ends in
// " (deleted)" once the folder is gone); none when it cannot be read.
std::optional<std::string> currentPath(int descriptor);

}  // namespace vantorel::BundleHandle
