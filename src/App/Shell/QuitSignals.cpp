#include "App/Shell/QuitSignals.h"

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vantorel {

namespace {

constexpr int quitSignalNumbers[] = {SIGTERM, SIGINT, SIGHUP};

// The handler may only write; the main thread reads the signal's number.
int quitSignalPipe[2] = {-1, -1};

void noteQuitSignal(int number) {
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const auto written = ::write(quitSignalPipe[0], &byte, 1);
    errno = saved;
}

}  // namespace

QuitSignals::QuitSignals(QObject* parent) : QObject(parent) {
    if (quitSignalPipe[0] < 0 &&
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, quitSignalPipe) != 0)
        return;
    notifier_ = std::make_unique<QSocketNotifier>(quitSignalPipe[1], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &QuitSignals::readSignals);
    struct sigaction action {};
    action.sa_handler = noteQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : quitSignalNumbers) ::sigaction(number, &action, nullptr);
}

QuitSignals::~QuitSignals() {
    // Back to the default: a signal after this ends the process at once.
    for (int number : quitSignalNumbers) ::signal(number, SIG_DFL);
}

void QuitSignals::readSignals() {
    unsigned char byte = 0;
    while (::read(quitSignalPipe[1], &byte, 1) == 1) emit quitRequested(byte);
}

}  // namespace vantorel
