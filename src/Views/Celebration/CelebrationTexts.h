#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace vantorel {

// The failure card's and the administrator panel's texts for QML, from the
// rows the celebration controller publishes (maps with "id", "path",
// "displayName" and "reason"), so both views stay pure views of their inputs.
class CelebrationTexts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    static CelebrationTexts* create(QQmlEngine*, QJSEngine*) { return new CelebrationTexts; }

    Q_INVOKABLE QString failureCardHeader(int count) const;
    Q_INVOKABLE bool failureCardOffersRetryAll(const QVariantList& rows) const;
    // {title, namesLine, explanation, trustLine, primaryTitle, status ("none",
    // "notResponding", "secureRemovalOn", "approvalHint"), statusText,
    // showsFinderButton}
    Q_INVOKABLE QVariantMap administratorPanel(const QVariantList& items, bool isHelperEnabled,
                                               bool isHelperUnresponsive, bool needsApproval) const;
    Q_INVOKABLE QString supportCardSentence(double milestoneBytes) const;
    // The application's size text, for a figure that counts up.
    Q_INVOKABLE QString bytesText(double bytes) const;
};

}  // namespace vantorel
