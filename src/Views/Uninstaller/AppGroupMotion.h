#pragma once

#include <QEasingCurve>
#include <QObject>
#include <QtQml/qqmlregistration.h>

// How a suite's fan springs apart and back: a damped spring given by its
// period without damping and the share of critical damping it has, and
// the easing curve that plays it over the time it takes to settle.
namespace vantorel::Uninstaller {

struct AppSpring {
    double response = 0.3;  // seconds
    double dampingFraction = 1;
};

// The fan spreading under the pointer, and settling back.
inline constexpr AppSpring fanSpreadSpring{0.32, 0.72};
// A suite opening or closing: its members move in and out on it.
inline constexpr AppSpring groupExpandSpring{0.28, 0.86};

// Where a spring let go at rest at 0 and pulled to 1 stands after `seconds`.
double springPosition(AppSpring spring, double seconds);
// How long it takes until it stays within `tolerance` of 1.
double springSettlingSeconds(AppSpring spring, double tolerance = 0.002);

// The springs for the QML: each an easing curve over its settling time.
class AppGroupMotion : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QEasingCurve fanSpreadEasing READ fanSpreadEasing CONSTANT)
    Q_PROPERTY(int fanSpreadDuration READ fanSpreadDuration CONSTANT)
    Q_PROPERTY(QEasingCurve groupExpandEasing READ groupExpandEasing CONSTANT)
    Q_PROPERTY(int groupExpandDuration READ groupExpandDuration CONSTANT)

public:
    explicit AppGroupMotion(QObject* parent = nullptr);

    QEasingCurve fanSpreadEasing() const;
    int fanSpreadDuration() const;
    QEasingCurve groupExpandEasing() const;
    int groupExpandDuration() const;
};

}  // namespace vantorel::Uninstaller
