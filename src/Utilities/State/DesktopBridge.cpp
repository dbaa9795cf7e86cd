/*
 * Passes reveal and copy requests on to the shared desktop launcher, opening the parent folder
 * when the item cannot be shown.
 */
#include "Utilities/State/DesktopBridge.h"

#include <QString>
#include <QUrl>

#include "Utilities/StandardizedPath.h"
#include "Utilities/State/DesktopLauncher.h"

namespace vantorel {

void DesktopBridge::reveal(const std::filesystem::path& url) {
    const auto launcher = DesktopLauncher::shared();
    const std::string path = standardizedPath(url);
    const QUrl item = QUrl::fromLocalFile(QString::fromStdString(path));
    const QUrl parent = QUrl::fromLocalFile(QString::fromStdString(parentPath(path)));
    // The callback can run after this method returns, so it holds the launcher itself; replacing
    // the shared one meanwhile leaves the fallback working.
    launcher->showItemsInFileManager({item.toString(QUrl::FullyEncoded)}, [launcher, parent](bool shown) {
        if (!shown) launcher->openUrl(parent);
    });
}

void DesktopBridge::setClipboardText(const std::string& text) {
    DesktopLauncher::shared()->setClipboardText(QString::fromStdString(text));
}

void DesktopBridge::install() {
    FinderReveal::setDesktop(std::make_shared<DesktopBridge>());
}

}  // namespace vantorel
