/*
 * Keeps a tab's placeholder texts in step with the store and the tab's inputs. Each setter that
 * changes something, and the follower of the store, leads to refresh, which rebuilds the content
 * and the header line from the current status. The getters only read that saved result, so an
 * input changed without a refresh would leave old texts on screen.
 */
#include "ScanStatusPlaceholderModel.h"

namespace vantorel::PageHeaders {

ScanStatusPlaceholderModel::ScanStatusPlaceholderModel(QObject* parent)
    : QObject(parent), changes_([this] { refresh(); }) {
    refresh();
}

void ScanStatusPlaceholderModel::setStore(KestroStore* store) {
    if (store_ == store) return;
    store_ = store;
    changes_.follow({store});
    refresh();
    emit storeChanged();
}

void ScanStatusPlaceholderModel::setCopy(const QString& name) {
    if (copyName_ == name) return;
    copyName_ = name;
    refresh();
    emit inputsChanged();
}

void ScanStatusPlaceholderModel::setIsScanning(bool scanning) {
    if (isScanning_ == scanning) return;
    isScanning_ = scanning;
    refresh();
    emit inputsChanged();
}

const ScanWaitCopy& ScanStatusPlaceholderModel::wording() const {
    if (copyName_ == QLatin1String("largeFiles")) return ScanWaitCopy::largeFiles();
    if (copyName_ == QLatin1String("apps")) return ScanWaitCopy::apps();
    // A name that matches neither of the other two, a misspelt one included, gets the developer
    // tools wording.
    return ScanWaitCopy::devTools();
}

ScanWaitStatus ScanStatusPlaceholderModel::status() const {
    const auto& copy = wording();
    // Without a store a default queue stands in, so the tab's own scanning flag still counts.
    return store_ ? scanWaitStatus(*store_, copy.step, isScanning_)
                  : scanWaitStatus(ScanQueueState{}, copy.step, isScanning_);
}

QString ScanStatusPlaceholderModel::symbolName() const {
    switch (symbolKind()) {
    case SymbolKind::magnifyingGlass:
        return QStringLiteral("magnifyingGlass");
    case SymbolKind::scanningRing:
        return QStringLiteral("scanningRing");
    case SymbolKind::spinner:
        return QStringLiteral("spinner");
    }
    return {};
}

void ScanStatusPlaceholderModel::refresh() {
    const auto& copy = wording();
    auto content = placeholderContent(status(), copy);
    auto line = QString::fromStdString(PageHeaders::subtitle(status(), copy));
    // Store changes often leave the texts as they were; stopping here spares the bindings a
    // needless update.
    if (content == content_ && line == subtitle_) return;
    content_ = std::move(content);
    subtitle_ = std::move(line);
    emit contentChanged();
}

}  // namespace vantorel::PageHeaders
