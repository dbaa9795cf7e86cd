#pragma once

#include <filesystem>

namespace vantorel::QuickLookPreview {

// Previews one file: it opens with the file's default application. Main
// thread only.
void show(const std::filesystem::path& url);

// The standardized location of the last preview; "/" before the first.
std::filesystem::path currentURL();

}  // namespace vantorel::QuickLookPreview
