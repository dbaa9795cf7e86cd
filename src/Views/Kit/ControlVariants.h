#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include "Theme/ControlMetrics.h"

// The variants of the kit's controls as QML enumerations
// (`role: ButtonRole.Primary`), so a misspelled variant is an unknown member
// that qmllint reports and the engine refuses, never a silent fallback.
// QML reads enumeration members only when they start with a capital, so the
// members are the engine's names capitalised, in the engine's order.
namespace vantorel::kit {

class ButtonRole : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("ButtonRole only holds the button roles.")
public:
    enum Value { Primary, Secondary, Destructive, Quiet, Soft };
    Q_ENUM(Value)
    static theme::ButtonRole toTheme(int value);
};

class ButtonSize : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("ButtonSize only holds the button sizes.")
public:
    enum Value { Small, Regular, Large };
    Q_ENUM(Value)
    static theme::ButtonSize toTheme(int value);
};

class ButtonWidthRule : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("ButtonWidthRule only holds the button width rules.")
public:
    enum Value { Fixed, Fit, Fill, Square };
    Q_ENUM(Value)
    static theme::ButtonWidthRule toTheme(int value);
};

class FilterChipStyle : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("FilterChipStyle only holds the chip styles.")
public:
    enum Value { Dropdown, Tab };
    Q_ENUM(Value)
    static theme::FilterChipStyle toTheme(int value);
};

class FilterChipTier : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("FilterChipTier only holds the chip tiers.")
public:
    enum Value { Neutral, Safe, CheckFirst };
    Q_ENUM(Value)
    static vantorel::FilterChipTier toEngine(int value);
};

}  // namespace vantorel::kit
