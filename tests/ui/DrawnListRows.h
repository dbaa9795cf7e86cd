#pragma once

#include <QQuickItem>
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace vantorel::fixtures {

// The rows a list view draws in its viewport, top to bottom, by the id each
// delegate shows in its "rowID" property: each delegate shown (not faded out,
// not put aside for reuse) that the viewport meets. None for a missing or
// hidden list.
inline std::vector<std::pair<qreal, std::string>> drawnListRows(QQuickItem* view) {
    std::vector<std::pair<qreal, std::string>> drawn;
    if (!view || !view->isVisible()) return drawn;
    const qreal top = view->property("contentY").toReal();
    const qreal bottom = top + view->height();
    auto* content = qvariant_cast<QQuickItem*>(view->property("contentItem"));
    for (auto* item : content->childItems()) {
        const auto id = item->property("rowID");
        if (!id.isValid() || !item->isVisible() || item->opacity() <= 0.001) continue;
        if (item->y() + item->height() <= top || item->y() >= bottom) continue;
        drawn.emplace_back(item->y(), id.toString().toStdString());
    }
    std::ranges::sort(drawn);
    return drawn;
}

}  // namespace vantorel::fixtures
