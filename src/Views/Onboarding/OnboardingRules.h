#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

class QQmlEngine;
class QJSEngine;

namespace vantorel::Onboarding {

// The small rules of the onboarding components, shared by their QML.
namespace OnboardingComponentRules {

// The loading title as shown: the base text with `dotCount` full stops, or
// with one when motion is reduced.
std::string loadingTitleText(const std::string& baseText, int dotCount, bool reduceMotion);
// One, two, three, then one again.
int nextDotCount(int dotCount);
// The part of the bar drawn: nothing below 0 or for not-a-number, at most all.
double progressFraction(double progress);
// "45 percent": the drawn fraction in whole percent, cut toward zero.
std::string progressPercentText(double progress);
// "That's room for A or B".
std::string comparisonAccessibleName(const std::vector<std::string>& labels);
// When a list row starts to fade in: 80 ms later per position, at once when
// motion is reduced.
int fadeInDelayMilliseconds(int index, bool reduceMotion);
// The opacity stops (opacity, location) of the bottom fade of a scroll view.
std::array<std::pair<double, double>, 6> fadeMaskStops(double height, double topClearance);

// The onboarding celebration's sentence under its headline: the everyday
// comparison of the amount, else the breathing-room sentence.
std::string celebrationContextLine(std::int64_t bytesMovedToTrash);
// How the amount is read, in full even while it rolls up.
std::string celebrationAmountAccessibleName(std::int64_t bytesMovedToTrash);

}  // namespace OnboardingComponentRules

// The rules above for QML.
class OnboardingRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    static OnboardingRules* create(QQmlEngine*, QJSEngine*) { return new OnboardingRules; }

    Q_INVOKABLE QString loadingTitleText(const QString& baseText, int dotCount, bool reduceMotion) const;
    Q_INVOKABLE int nextDotCount(int dotCount) const { return OnboardingComponentRules::nextDotCount(dotCount); }
    Q_INVOKABLE double progressFraction(double progress) const;
    Q_INVOKABLE QString progressPercentText(double progress) const;
    Q_INVOKABLE QString comparisonAccessibleName(const QVariantList& items) const;
    Q_INVOKABLE int fadeInDelay(int index, bool reduceMotion) const;
    // Maps with "opacity" and "position".
    Q_INVOKABLE QVariantList fadeMaskStops(double height, double topClearance) const;
    Q_INVOKABLE QString celebrationContextLine(double bytesMovedToTrash) const;
    Q_INVOKABLE QString celebrationAmountAccessibleName(double bytesMovedToTrash) const;
    Q_INVOKABLE QString formatBytes(double bytes) const;
};

}  // namespace vantorel::Onboarding
