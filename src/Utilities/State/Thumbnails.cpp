/*
 * Turns an image file into a picture within given bounds, and names a type icon to use when there
 * is no picture. The two functions share no state.
 */
#include "Utilities/State/Thumbnails.h"

#include <QImageReader>
#include <QMimeDatabase>

namespace vantorel::Thumbnails {

std::optional<QImage> imageThumbnail(const std::filesystem::path& file, QSize bounds) {
    if (bounds.isEmpty()) return std::nullopt;
    QImageReader reader(QString::fromStdString(file.string()));
    reader.setAutoTransform(true);
    // The stored size, before any turn: 4000x3000 in bounds 200x100 decodes at 133x100, and once
    // turned upright to 100x133 is scaled again to 75x100.
    const QSize size = reader.size();
    if (!reader.canRead() || !size.isValid() || size.isEmpty()) return std::nullopt;
    // Scaling while decoding keeps a large photo from being read whole.
    if (size.width() > bounds.width() || size.height() > bounds.height())
        reader.setScaledSize(size.scaled(bounds, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull()) return std::nullopt;
    // A rotated photo is scaled before it is turned upright.
    if (image.width() > bounds.width() || image.height() > bounds.height())
        image = image.scaled(bounds, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

QString typeIconName(const std::filesystem::path& file) {
    static const QMimeDatabase database;
    const auto type = database.mimeTypeForFile(QString::fromStdString(file.string()));
    // Not every type names its own icon, so the generic one fills in.
    return type.iconName().isEmpty() ? type.genericIconName() : type.iconName();
}

}  // namespace vantorel::Thumbnails
