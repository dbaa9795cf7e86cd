#pragma once

#include <QObject>
#include <utility>

// Declares a published property of an observable object: the Q_PROPERTY,
// its getter, its setter and its change signal. Every assignment stores the
// value, then notifies, then runs the owner's observer for the property,
// also when the new value equals the old one: the screens and the store's
// own change handling count assignments, not changes.
//
// The observer is an overload `void didAssign(nameProperty, const Type& previous)`
// of the owner; properties without one fall through to the owner's
// catch-all template (VANTOREL_PUBLISHED_OBSERVERS). Types with commas need
// an alias, as the preprocessor splits macro arguments at commas.
#define VANTOREL_PUBLISHED(Type, name, setter)                        \
    Q_PROPERTY(Type name READ name WRITE setter NOTIFY name##Changed) \
public:                                                               \
    const Type& name() const {                                        \
        return name##_;                                               \
    }                                                                 \
    void setter(Type value) {                                         \
        Type previous = std::exchange(name##_, std::move(value));     \
        Q_EMIT name##Changed();                                       \
        didAssign(name##Property{}, previous);                        \
    }                                                                 \
    /* Changes a large value where it stands, with no copy of the old \
       one: `change` edits it and answers whether anything changed.   \
       The observer then sees the new value as the previous one, so   \
       this is only for properties whose observer ignores that. */    \
    template <typename Change>                                        \
    void setter##InPlace(Change&& change) {                           \
        if (!change(name##_)) return;                                 \
        Q_EMIT name##Changed();                                       \
        didAssign(name##Property{}, name##_);                         \
    }                                                                 \
    Q_SIGNAL void name##Changed();                                    \
                                                                      \
private:                                                              \
    struct name##Property {};                                         \
    Type name##_ {}

// The catch-all observer: a property without an observer of its own.
#define VANTOREL_PUBLISHED_OBSERVERS             \
private:                                         \
    template <typename Property, typename Value> \
    void didAssign(Property, const Value&) {}
