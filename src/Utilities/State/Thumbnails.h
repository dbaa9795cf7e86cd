#pragma once

#include <filesystem>
#include <optional>

#include <QImage>
#include <QSize>
#include <QString>

namespace vantorel::Thumbnails {

// A picture of an image file scaled to fit `bounds` (aspect kept, never
// enlarged); none when the file is not an image this build can read.
std::optional<QImage> imageThumbnail(const std::filesystem::path& file, QSize bounds);

// The freedesktop icon name of the file's type ("video-x-generic",
// "application-pdf"), for files without a picture.
QString typeIconName(const std::filesystem::path& file);

}  // namespace vantorel::Thumbnails
