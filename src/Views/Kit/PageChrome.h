#pragma once

#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace vantorel::kit {

// The page chrome's geometry for QML (Theme/PageChrome.h): the height a page
// reserves for its header, the scroll-edge band and the select-all row.
class PageChrome : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    static PageChrome* create(QQmlEngine*, QJSEngine*) { return new PageChrome; }

    // {top, leading, bottom, trailing} of the section header and of the
    // select-all row below it, which line up at 24 points from the edge.
    Q_INVOKABLE QVariantMap headerPadding() const;
    Q_INVOKABLE QVariantMap selectAllRowPadding() const;

    // The top padding of page content under a header.
    Q_INVOKABLE double headerReserve(bool includesSubtitle) const;
    // The band's progress after a scroll to `offset`, or `current` itself
    // while the change is too small to animate.
    Q_INVOKABLE double nextScrollEdgeProgress(double current, double offset) const;
    Q_INVOKABLE double scrollEdgeOpacity(double progress) const;
};

}  // namespace vantorel::kit
