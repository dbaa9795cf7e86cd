/*
 * Connects the celebration to the running application. One class supplies time and delayed calls
 * from Qt, the other passes retries, totals and desktop requests on to the store and to shared
 * objects. Callers receive both through factory functions as interface pointers. The store is
 * watched through a QPointer and not owned: once it is destroyed, retries yield no value and the
 * lifetime total reads zero.
 */
#include "Views/Celebration/CelebrationServices.h"

#include "Views/Onboarding/FullDiskAccessSettings.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <cmath>

#include "Services/HelperClient/State/PrivilegedHelperPreferenceStore.h"
#include "Services/Store/KestroStore.h"
#include "Utilities/State/DesktopLauncher.h"

namespace vantorel {

namespace {

class SystemTimeline final : public CelebrationTimeline {
public:
    // Time counts from construction, so readings of two different timelines can't be compared.
    SystemTimeline() { clock_.start(); }

    double secondsNow() const override { return static_cast<double>(clock_.nsecsElapsed()) / 1e9; }

    void after(double seconds, QObject* context, std::function<void()> action) override {
        // Negative delays become zero, and the rest is rounded to whole milliseconds: 0.0126 s
        // waits 13 ms.
        const int ms = static_cast<int>(std::lround(std::max(0.0, seconds) * 1000));
        QTimer::singleShot(ms, context, std::move(action));
    }

private:
    QElapsedTimer clock_;  // monotonic, and counts through sleep where the platform allows
};

class StoreServices final : public CelebrationServices {
public:
    explicit StoreServices(KestroStore& store) : store_(&store) {}

    // Item and session are taken by value so that the coroutine owns them while it is suspended.
    QCoro::Task<std::optional<std::int64_t>> retryFailure(CleanFailureItem item, Session session) override {
        if (!store_) co_return std::nullopt;
        auto retry = store_->retryCleanFailure(std::move(item), std::move(session));
        const auto freed = co_await std::move(retry);
        // An empty result stays empty and doesn't turn into zero bytes.
        co_return freed ? std::optional<std::int64_t>(*freed) : std::nullopt;
    }

    QCoro::Task<std::optional<std::int64_t>> retryInstallLeftovers(std::vector<CleanFailureItem> items,
                                                                   Session session) override {
        // Until the uninstall orchestration provides it, the store keeps
        // these failures as they are.
        if (!store_ || !store_->cleaning().uninstallRetries) co_return std::nullopt;
        auto retry =
            store_->cleaning().uninstallRetries->retryInstallLeftoverFailures(std::move(items), std::move(session));
        co_return co_await std::move(retry);
    }

    std::int64_t lifetimeMovedToTrashBytes() const override { return store_ ? store_->totalMovedToTrashBytes() : 0; }

    PrivilegedHelperPreferenceStore& helper() override { return PrivilegedHelperPreferenceStore::shared(); }

    UserDefaults& defaults() override { return *store_->defaults(); }

    Date now() const override { return Clock::shared()->now(); }

    void revealInFileManager(const std::string& path) override {
        // The launcher is handed a file URL, not a plain path; the path is read as UTF-8.
        DesktopLauncher::shared()->showItemsInFileManager(
            {QUrl::fromLocalFile(QString::fromStdString(path)).toString()}, {});
    }

    void openLink(const QUrl& url) override { DesktopLauncher::shared()->openUrl(url); }

    // The qualified name reaches the free function. Unqualified, the call would find this method
    // and recurse without end.
    void openFullDiskAccessSettings() override { vantorel::openFullDiskAccessSettings(); }

private:
    QPointer<KestroStore> store_;
};

}  // namespace

std::shared_ptr<CelebrationTimeline> systemCelebrationTimeline() {
    return std::make_shared<SystemTimeline>();
}

std::shared_ptr<CelebrationServices> storeCelebrationServices(KestroStore& store) {
    return std::make_shared<StoreServices>(store);
}

}  // namespace vantorel
