#pragma once

#include <filesystem>
#include <functional>

#include <QObject>

class QSocketNotifier;

namespace vantorel {

// Calls back on the main thread whenever a drive is mounted or unmounted.
// The mount table signals a change as an exceptional condition on its open
// descriptor; reading it to the end makes the next change signal again.
// Silent when the table cannot be opened.
class MountTableWatcher final : public QObject {
public:
    MountTableWatcher(const std::filesystem::path& table, std::function<void()> changed, QObject* parent = nullptr);
    ~MountTableWatcher() override;

private:
    void drain();

    int descriptor_;
    std::function<void()> changed_;
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace vantorel
