/*
 * Holds the mount table open and answers each exceptional condition on it with a drain, then the
 * callback.
 */
#include "Services/DiskSummary/State/MountTableWatcher.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>

namespace vantorel {

MountTableWatcher::MountTableWatcher(const std::filesystem::path& table, std::function<void()> changed)
    : descriptor_(::open(table.c_str(), O_RDONLY | O_CLOEXEC)), changed_(std::move(changed)) {
    if (descriptor_ < 0) return;
    drain();
    notifier_ = new QSocketNotifier(descriptor_, QSocketNotifier::Exception, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        drain();
        changed_();
    });
}

MountTableWatcher::~MountTableWatcher() {
    // The notifier goes first: left to QObject's own cleanup of children, it would still be
    // watching the descriptor after the close below.
    delete notifier_;
    if (descriptor_ >= 0) ::close(descriptor_);
}

void MountTableWatcher::drain() {
    char buffer[4096];
    ::lseek(descriptor_, 0, SEEK_SET);
    while (::read(descriptor_, buffer, sizeof buffer) > 0) {
    }
}

}  // namespace vantorel
