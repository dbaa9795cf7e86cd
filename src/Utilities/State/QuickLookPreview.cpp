#include "Utilities/State/QuickLookPreview.h"

#include <QString>
#include <QUrl>

#include "Utilities/StandardizedPath.h"
#include "Utilities/State/DesktopLauncher.h"

namespace vantorel::QuickLookPreview {
namespace {

// Main-thread state, like the preview panel it stands in for.
std::filesystem::path& previewedURL() {
    static std::filesystem::path url = "/";
    return url;
}

}  // namespace

void show(const std::filesystem::path& url) {
    previewedURL() = standardizedPath(url);
    DesktopLauncher::shared()->openUrl(QUrl::fromLocalFile(QString::fromStdString(previewedURL().string())));
}

std::filesystem::path currentURL() {
    return previewedURL();
}

}  // namespace vantorel::QuickLookPreview
