/*
 * Renders the icon of a file or bundle as a square PNG. The bundle's own icon file is tried first,
 * then the theme's icon for the file's type. A null image from one step sends iconPNG on to the
 * next, and two nulls give no result.
 */
#include "Services/EntryPoints/State/AppIcons.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QIcon>
#include <QImageReader>
#include <QMimeDatabase>
#include <QPainter>

#include "Platform/AppBundles.h"

namespace vantorel::AppIcons {

QImage bundleIcon(const std::filesystem::path& bundle, int side) {
    const auto info = AppBundles::infoDictionary(bundle);
    if (!info || !info->contains("CFBundleIconFile") || !(*info)["CFBundleIconFile"].is_string()) return {};
    std::string name = (*info)["CFBundleIconFile"].get<std::string>();
    // A name without an extension gets one: "AppIcon" becomes "AppIcon.icns", while "AppIcon.png"
    // stays as it is.
    if (std::filesystem::path(name).extension().empty()) name += ".icns";
    QImageReader reader(QString::fromStdString((bundle / "Contents" / "Resources" / name).string()));
    reader.setScaledSize(QSize(side, side));
    return reader.read();
}

QImage themeIcon(const std::filesystem::path& file, int side) {
    // Theme icons are drawn by the GUI; a program without one has none.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return {};
    const QString path = QString::fromStdString(file.string());
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
    // Goes from the most specific name to the least; the executable icon is the last resort for a
    // type whose own names the theme lacks.
    for (const QString& name : {type.iconName(), type.genericIconName(), QStringLiteral("application-x-executable")}) {
        const QIcon themed = QIcon::fromTheme(name);
        if (!themed.isNull()) return themed.pixmap(side, side).toImage();
    }
    return {};
}

std::optional<QByteArray> iconPNG(const std::filesystem::path& file, int side) {
    QImage icon = bundleIcon(file, side);
    if (icon.isNull()) icon = themeIcon(file, side);
    if (icon.isNull()) return std::nullopt;
    // Drawn into a square sRGB canvas of premultiplied RGBA, whatever the
    // source's size and format.
    QImage canvas(side, side, QImage::Format_RGBA8888_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        // The inner scope ends the painter, and with it all drawing on the canvas, before the
        // canvas is encoded below.
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(0, 0, side, side), icon);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!canvas.save(&buffer, "PNG")) return std::nullopt;
    return bytes;
}

}  // namespace vantorel::AppIcons
