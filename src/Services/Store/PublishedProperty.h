#pragma once

#include <QObject>
#include <atomic>
#include <memory>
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

// The same for a large list that is handed to other threads as it stands:
// the value lives behind a shared pointer, so `name##Shared` hands it over
// without a copy, and an assignment replaces the pointer instead of changing
// the value a holder reads. A change in place edits the value only while no
// one else holds it, and a copy of it otherwise.
#define VANTOREL_PUBLISHED_SHARED(Type, name, setter)                                           \
    Q_PROPERTY(Type name READ name WRITE setter NOTIFY name##Changed)                           \
public:                                                                                         \
    const Type& name() const {                                                                  \
        return *name##_;                                                                        \
    }                                                                                           \
    std::shared_ptr<const Type> name##Shared() const {                                          \
        return name##_;                                                                         \
    }                                                                                           \
    void setter(Type value) {                                                                   \
        const auto previous = std::exchange(name##_, std::make_shared<Type>(std::move(value))); \
        Q_EMIT name##Changed();                                                                 \
        didAssign(name##Property{}, *previous);                                                 \
    }                                                                                           \
    template <typename Change>                                                                  \
    void setter##InPlace(Change&& change) {                                                     \
        if (!change(vantorel::publishedOwnCopy(name##_))) return;                               \
        Q_EMIT name##Changed();                                                                 \
        didAssign(name##Property{}, *name##_);                                                  \
    }                                                                                           \
    Q_SIGNAL void name##Changed();                                                              \
                                                                                                \
private:                                                                                        \
    struct name##Property {};                                                                   \
    std::shared_ptr<Type> name##_ = std::make_shared<Type>()

namespace vantorel {

// The value behind `held`, copied first when another holder may still read
// it. A holder elsewhere only ever lets go, so a sole owner stays sole; the
// fence orders its last reads before the changes that follow.
template <typename Type>
Type& publishedOwnCopy(std::shared_ptr<Type>& held) {
    if (held.use_count() != 1) held = std::make_shared<Type>(std::as_const(*held));
    std::atomic_thread_fence(std::memory_order_acquire);
    return *held;
}

}  // namespace vantorel

// The catch-all observer: a property without an observer of its own.
#define VANTOREL_PUBLISHED_OBSERVERS             \
private:                                         \
    template <typename Property, typename Value> \
    void didAssign(Property, const Value&) {}
