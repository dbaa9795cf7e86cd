#pragma once

#include <QObject>
#include <filesystem>
#include <functional>

class QSocketNotifier;

namespace vantorel {

// Calls `changed` on the main thread whenever a volume is mounted or
// unmounted: the mount table signals a change as an exceptional condition on
// its open descriptor, and reading it to the end makes the next change
// signal again. A table that cannot be opened is never watched.
class MountTableWatcher final : public QObject {
public:
    MountTableWatcher(const std::filesystem::path& table, std::function<void()> changed);
    ~MountTableWatcher() override;
    MountTableWatcher(const MountTableWatcher&) = delete;
    MountTableWatcher& operator=(const MountTableWatcher&) = delete;

private:
    void drain();

    int descriptor_;
    std::function<void()> changed_;
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace vantorel
