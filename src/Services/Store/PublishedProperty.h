#pragma once

#include <QObject>
#include <atomic>
#include <iterator>
#include <memory>
#include <utility>

#include "Services/Store/ReleaseOnPool.h"

namespace vantorel::published {

// Lists from this many entries up are freed on a worker when replaced.
inline constexpr std::size_t listsFreedAside = 256;

// How long a published value is, for the choice of where to free it. A
// value that is not a list (a measurement) counts as long.
template <typename Type>
std::size_t publishedLength(const Type& value) {
    if constexpr (requires { std::size(value); })
        return std::size(value);
    else
        return listsFreedAside;
}

// Lets go of a published list that another has replaced. A long list held
// by no one else would take the main thread as long to free as to build, so
// a worker frees it; a short one, or one a reader still holds, goes here.
template <typename Type>
void letGo(std::shared_ptr<Type>&& list) {
    std::shared_ptr<Type> held = std::move(list);
    if (!held || held.use_count() != 1 || publishedLength(*held) < listsFreedAside) return;
    releaseOnPool(std::move(held));
}

}  // namespace vantorel::published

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

// A published list that a worker thread may read while the main thread
// goes on publishing: the value lives behind a shared pointer made once per
// assignment, so a worker takes the pointer (`nameShared()`), never a copy,
// and whoever lets go of it last frees it; a long list the store itself
// let go of last is freed on a worker. The getter, setter, signal and
// observer are those of VANTOREL_PUBLISHED. A change in place edits the
// list where it stands unless someone else holds it; then it edits a copy,
// so a reader never sees the list change under it.
#define VANTOREL_PUBLISHED_SHARED(Type, name, setter)                                                      \
    Q_PROPERTY(Type name READ name WRITE setter NOTIFY name##Changed)                                      \
public:                                                                                                    \
    const Type& name() const {                                                                             \
        return *name##_;                                                                                   \
    }                                                                                                      \
    std::shared_ptr<const Type> name##Shared() const {                                                     \
        return name##_;                                                                                    \
    }                                                                                                      \
    void setter(Type value) {                                                                              \
        std::shared_ptr<Type> previous = std::exchange(name##_, std::make_shared<Type>(std::move(value))); \
        Q_EMIT name##Changed();                                                                            \
        didAssign(name##Property{}, std::as_const(*previous));                                             \
        ::vantorel::published::letGo(std::move(previous));                                                 \
    }                                                                                                      \
    template <typename Change>                                                                             \
    void setter##InPlace(Change&& change) {                                                                \
        if (name##_.use_count() > 1) {                                                                     \
            auto changed = std::make_shared<Type>(std::as_const(*name##_));                                \
            if (!change(*changed)) return;                                                                 \
            ::vantorel::published::letGo(std::exchange(name##_, std::move(changed)));                      \
        } else {                                                                                           \
            /* Every other holder has let go: what it did with the list happened before. */                \
            std::atomic_thread_fence(std::memory_order_acquire);                                           \
            if (!change(*name##_)) return;                                                                 \
        }                                                                                                  \
        Q_EMIT name##Changed();                                                                            \
        didAssign(name##Property{}, std::as_const(*name##_));                                              \
    }                                                                                                      \
    Q_SIGNAL void name##Changed();                                                                         \
                                                                                                           \
private:                                                                                                   \
    struct name##Property {};                                                                              \
    std::shared_ptr<Type> name##_ = std::make_shared<Type>()

// The catch-all observer: a property without an observer of its own.
#define VANTOREL_PUBLISHED_OBSERVERS             \
private:                                         \
    template <typename Property, typename Value> \
    void didAssign(Property, const Value&) {}
