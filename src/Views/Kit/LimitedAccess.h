#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <string_view>

class QQmlEngine;
class QJSEngine;

namespace vantorel::kit {

// The screens that wait for Full Disk Access instead of doing half a job.
class LockedFeature : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("LockedFeature only holds the locked screens.")
public:
    enum Value { LargeFiles, Uninstaller };
    Q_ENUM(Value)

    struct Text {
        std::string_view symbol;
        std::string_view title;    // localisation key
        std::string_view message;  // localisation key
    };
    // An out-of-range value reads as the large-files screen.
    static const Text& text(int feature);
};

// The invitations to grant Full Disk Access for QML: the locked screen's
// texts and the shared wording of the header button and the notice card.
class LimitedAccess : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(double lockedTextMaxWidth READ lockedTextMaxWidth CONSTANT)

public:
    using QObject::QObject;
    static LimitedAccess* create(QQmlEngine*, QJSEngine*) { return new LimitedAccess; }

    // The locked screen's text block never grows wider than this.
    static constexpr double kLockedTextMaxWidth = 440;
    double lockedTextMaxWidth() const { return kLockedTextMaxWidth; }

    Q_INVOKABLE QString symbol(int feature) const;
    Q_INVOKABLE QString title(int feature) const;
    Q_INVOKABLE QString message(int feature) const;
};

}  // namespace vantorel::kit
