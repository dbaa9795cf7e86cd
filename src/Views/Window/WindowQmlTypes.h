#pragma once

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include "Services/TrashStore/State/TrashStore.h"

class QQmlEngine;
class QJSEngine;

namespace vantorel::window {

// The sidebar's Trash card: the sentence for the Trash store's state.
class TrashCardModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vantorel::TrashStore* trashStore READ trashStore WRITE setTrashStore NOTIFY changed)
    // "measuring", "unavailable", "empty" or "size".
    Q_PROPERTY(QString kind READ kind NOTIFY changed)
    Q_PROPERTY(QString sizeText READ sizeText NOTIFY changed)
    Q_PROPERTY(QString text READ text NOTIFY changed)
    Q_PROPERTY(QString spoken READ spoken NOTIFY changed)

public:
    using QObject::QObject;

    TrashStore* trashStore() const { return trashStore_; }
    void setTrashStore(TrashStore* store);
    QString kind() const;
    QString sizeText() const;
    QString text() const;
    QString spoken() const;

signals:
    void changed();

private:
    QPointer<TrashStore> trashStore_;
    QList<QMetaObject::Connection> connections_;
};

// The header button label's width and accessibility rules, for QML.
class MorphingLabelRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    static MorphingLabelRules* create(QQmlEngine*, QJSEngine*) { return new MorphingLabelRules; }

    // {apply: bool, width, animated}; `current` is undefined before the
    // first measurement.
    Q_INVOKABLE QVariant nextWidth(const QVariant& current, double reported, bool reduceMotion) const;
};

}  // namespace vantorel::window
