/*
 * Carries row menus to QML and brings the choice back. Handlers stay in C++; each map holds a path
 * of positions instead, so "2/0" is the first entry inside the third. Triggering must get the same
 * entries in the same order, or the path leads elsewhere.
 */
#include "ScanRowMenus.h"

#include <QVariantMap>

#include "Utilities/State/QtText.h"

namespace vantorel {

QVariantList scanRowMenuAsVariants(const std::vector<ScanRowMenuEntry>& entries, const QString& prefix) {
    QVariantList list;
    for (std::size_t k = 0; k < entries.size(); ++k) {
        const auto& entry = entries[k];
        const QString path = prefix.isEmpty() ? QString::number(k) : prefix + QLatin1Char('/') + QString::number(k);
        QVariantMap map;
        map[QStringLiteral("title")] = qtText(entry.title);
        map[QStringLiteral("path")] = path;
        switch (entry.kind) {
        case ScanRowMenuEntry::Kind::action:
            map[QStringLiteral("kind")] = QStringLiteral("action");
            break;
        case ScanRowMenuEntry::Kind::submenu:
            map[QStringLiteral("kind")] = QStringLiteral("submenu");
            // The submenu's own path becomes the prefix, which keeps paths unique across levels.
            map[QStringLiteral("entries")] = scanRowMenuAsVariants(entry.entries, path);
            break;
        case ScanRowMenuEntry::Kind::separator:
            map[QStringLiteral("kind")] = QStringLiteral("separator");
            break;
        }
        list.push_back(map);
    }
    return list;
}

void triggerScanRowMenuEntry(const std::vector<ScanRowMenuEntry>& entries, const QString& path) {
    const ScanRowMenuEntry* entry = nullptr;
    for (const auto& part : path.split(QLatin1Char('/'))) {
        bool ok = false;
        const auto k = part.toULongLong(&ok);
        const auto& level = entry ? entry->entries : entries;
        // An empty path splits into one empty part, which is no number, so it ends here like a
        // position out of range.
        if (!ok || k >= level.size()) return;
        entry = &level[k];
    }
    // Submenus and separators do nothing, and calling an empty handler would throw.
    if (entry && entry->kind == ScanRowMenuEntry::Kind::action && entry->handler) entry->handler();
}

}  // namespace vantorel
