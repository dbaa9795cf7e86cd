#pragma once

#include <QByteArray>
#include <QImage>

#include <filesystem>
#include <optional>

namespace vantorel::AppIcons {

// The icon file a bundle names for itself ("CFBundleIconFile"), read at
// `side` pixels when an image reader understands it; null otherwise.
QImage bundleIcon(const std::filesystem::path& bundle, int side);
// The icon the desktop's theme shows for the file's type; null when there
// is no theme (or no display to draw it for).
QImage themeIcon(const std::filesystem::path& file, int side);
// The icon of any file or bundle as PNG bytes, `side` pixels square; none
// when neither icon can be had.
std::optional<QByteArray> iconPNG(const std::filesystem::path& file, int side);

}  // namespace vantorel::AppIcons
