/*
 * Bridges the window's text and label rules to QML. The card's properties are worked out afresh
 * from the store's access and byte count when read, so nothing is cached and one changed() signal
 * refreshes them together. The width rule holds no state either: QML passes in the current width
 * and acts on the returned map.
 */
#include "Views/Window/WindowQmlTypes.h"

#include "Views/Window/WindowTexts.h"

namespace vantorel::window {

namespace {

TrashSentence sentenceOf(const TrashStore* store) {
    // With no store set, or once it is destroyed and the QPointer reads null, the card says it is
    // measuring.
    if (!store) return trashSentence(TrashStore::Access::measuring, 0);
    return trashSentence(store->access(), store->trashBytes());
}

}  // namespace

void TrashCardModel::setTrashStore(TrashStore* store) {
    if (trashStore_ == store) return;
    // Without this the former store would go on emitting changed() here.
    for (const auto& connection : connections_) disconnect(connection);
    connections_.clear();
    trashStore_ = store;
    if (store) {
        connections_ << connect(store, &TrashStore::trashBytesChanged, this, &TrashCardModel::changed);
        connections_ << connect(store, &TrashStore::accessChanged, this, &TrashCardModel::changed);
    }
    emit changed();
}

QString TrashCardModel::kind() const {
    switch (sentenceOf(trashStore_).kind) {
    case TrashSentence::Kind::measuring:
        return QStringLiteral("measuring");
    case TrashSentence::Kind::unavailable:
        return QStringLiteral("unavailable");
    case TrashSentence::Kind::empty:
        return QStringLiteral("empty");
    case TrashSentence::Kind::size:
        break;
    }
    return QStringLiteral("size");
}

QString TrashCardModel::sizeText() const {
    return sentenceOf(trashStore_).sizeText;
}

QString TrashCardModel::text() const {
    return sentenceOf(trashStore_).text;
}

QString TrashCardModel::spoken() const {
    return sentenceOf(trashStore_).spoken;
}

QVariant MorphingLabelRules::nextWidth(const QVariant& current, double reported, bool reduceMotion) const {
    std::optional<double> known;
    if (current.isValid() && !current.isNull()) known = current.toDouble();
    const auto change = MorphingLabel::nextWidth(known, reported, reduceMotion);
    // An unaccepted width gives apply false and width 0; that 0 is a filler, not a width.
    return QVariantMap{{QStringLiteral("apply"), change.width.has_value()},
                       {QStringLiteral("width"), change.width.value_or(0)},
                       {QStringLiteral("animated"), change.animated}};
}

}  // namespace vantorel::window
