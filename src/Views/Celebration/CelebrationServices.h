#pragma once

#include <QObject>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "Platform/Clock.h"
#include "Services/Deletion/Report/CleanFailureItem.h"
#include "Utilities/SupportNudge.h"

namespace vantorel {

class DeletionSession;
class KestroStore;
class PrivilegedHelperPreferenceStore;
class UserDefaults;

// The clock and timers of the celebration's completion sequence. The
// application's runs on the event loop; tests move a manual one by hand, so
// every step of the sequence is checked without waiting.
class CelebrationTimeline {
public:
    virtual ~CelebrationTimeline() = default;
    // Seconds on a monotonic clock.
    virtual double secondsNow() const = 0;
    // Runs `action` on the main thread after `seconds`, unless `context` is
    // gone by then.
    virtual void after(double seconds, QObject* context, std::function<void()> action) = 0;
};

// Timers of the event loop over a monotonic clock.
std::shared_ptr<CelebrationTimeline> systemCelebrationTimeline();

// What the celebration asks of the rest of the application: the store's
// retries and lifetime total, the helper's switch, the user defaults, and the
// desktop's reveal and link opening.
class CelebrationServices {
public:
    using Session = std::shared_ptr<DeletionSession>;

    virtual ~CelebrationServices() = default;

    // Retries one failure; the bytes freed when it was removed, else none.
    virtual QCoro::Task<std::optional<std::int64_t>> retryFailure(CleanFailureItem item, Session session) = 0;
    // Retries a group of installer leftovers together; the bytes freed, or
    // none when nothing was freed.
    virtual QCoro::Task<std::optional<std::int64_t>> retryInstallLeftovers(std::vector<CleanFailureItem> items,
                                                                           Session session) = 0;
    virtual std::int64_t lifetimeMovedToTrashBytes() const = 0;
    virtual PrivilegedHelperPreferenceStore& helper() = 0;
    virtual UserDefaults& defaults() = 0;
    virtual Date now() const = 0;
    // Shows the item selected in the file manager.
    virtual void revealInFileManager(const std::string& path) = 0;
    virtual void openLink(const QUrl& url) = 0;
    // Where the user grants Full Disk Access; this platform has no such
    // setting, so the application's implementation does nothing.
    virtual void openFullDiskAccessSettings() = 0;
    // Picks the support footer line among the candidates.
    virtual SupportNudge::Picker linePicker() const { return SupportNudge::randomPick; }
};

// The application's services: the store's retries and its lifetime total,
// the shared helper store, the store's user defaults and the desktop
// launcher.
std::shared_ptr<CelebrationServices> storeCelebrationServices(KestroStore& store);

}  // namespace vantorel
