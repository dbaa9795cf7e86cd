/*
 * Runs a launch intro as a phase that moves from 0 to 2, from which the view's opacities, scale
 * and blur are derived, alongside a sound. start() takes effect once and keeps the one timer it
 * waits for in pending_. The last timer or a skip leads to finish(), which emits finished() a
 * single time, while stop() ends timer and sound without that signal. Other timers or another
 * sound must be set before start().
 */
#include "Views/LaunchIntro/LaunchIntroModel.h"

#include <QPointer>
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "Platform/Resources.h"
#include "Utilities/State/ScanSound.h"

namespace vantorel::LaunchIntro {

namespace {

// The caller must make sure that the bytes exist and that size is at most 4. The bytes 10 27 00 00
// (hex) give 0x2710, or 10,000. The cast to unsigned char keeps bytes above 127 from being
// sign-extended.
std::uint32_t launchIntroLittleEndian(std::string_view data, std::size_t offset, std::size_t size) {
    std::uint32_t value = 0;
    for (std::size_t index = 0; index < size; ++index)
        value |= static_cast<std::uint32_t>(static_cast<unsigned char>(data[offset + index])) << (8 * index);
    return value;
}

}  // namespace

LaunchIntroModel::LaunchIntroModel(QObject* parent)
    : QObject(parent), timers_(FlowTimers::live()), sound_(applicationSound()) {}

LaunchIntroModel::~LaunchIntroModel() {
    stop();
}

void LaunchIntroModel::setReduceMotion(bool reduce) {
    if (reduceMotion_ == reduce) return;
    reduceMotion_ = reduce;
    emit reduceMotionChanged();
    // Blur, opacities and scale depend on reduced motion too, but notify through phaseChanged.
    emit phaseChanged();
}

int LaunchIntroModel::phaseAnimationMilliseconds() const {
    if (reduceMotion_) return 0;
    switch (phase_) {
    case 1:
        return static_cast<int>(logoFadeSeconds * 1000);
    case 2:
        return static_cast<int>(focusSeconds * 1000);
    default:
        return 0;
    }
}

void LaunchIntroModel::setPhase(int phase) {
    if (phase_ == phase) return;
    phase_ = phase;
    emit phaseChanged();
}

void LaunchIntroModel::start() {
    // An intro skipped before it started must not begin afterwards.
    if (started_ || finished_) return;
    started_ = true;
    soundPlaying_ = sound_.start && sound_.start();
    QPointer<LaunchIntroModel> self(this);
    if (reduceMotion_) {
        // The final picture appears at once. A 1.2 s sound keeps it for 1.2 s, no sound for 0.45
        // s.
        setPhase(2);
        // A long sound must not hold the window: the still intro lasts no
        // longer than the animated one.
        const double seconds =
            std::min(totalSeconds, std::max(soundPlaying_ ? sound_.seconds : 0.0, stillMinimumSeconds));
        pending_ = timers_->after(seconds, [self] {
            if (self) self->finish();
        });
        return;
    }
    setPhase(1);
    pending_ = timers_->after(focusStartSeconds, [self] {
        if (!self) return;
        self->setPhase(2);
        // The second wait is the remainder, 2.15 - 0.8 = 1.35 s. Its handle replaces the spent
        // one, so stop() can cancel it.
        self->pending_ = self->timers_->after(totalSeconds - focusStartSeconds, [self] {
            if (self) self->finish();
        });
    });
}

void LaunchIntroModel::stop() {
    if (pending_) pending_->cancel();
    pending_.reset();
    stopSound();
}

void LaunchIntroModel::stopSound() {
    if (!soundPlaying_) return;
    soundPlaying_ = false;
    if (sound_.stop) sound_.stop();
}

void LaunchIntroModel::finish() {
    if (finished_) return;
    // Set before the signal, so a slot that calls skip() returns early and isFinished already
    // reads true.
    finished_ = true;
    stop();
    emit finished();
}

// Walks the chunks until "data" and divides its length by the byte rate from "fmt ": 88,200 bytes
// at 44,100 per second last 2 s.
std::optional<double> LaunchIntroModel::wavSeconds(std::string_view data) {
    if (data.size() < 12 || data.substr(0, 4) != "RIFF" || data.substr(8, 4) != "WAVE") return std::nullopt;
    std::uint32_t byteRate = 0;
    for (std::size_t offset = 12; offset + 8 <= data.size();) {
        const auto id = data.substr(offset, 4);
        const auto size = launchIntroLittleEndian(data, offset + 4, 4);
        const std::size_t body = offset + 8;
        if (id == "fmt " && size >= 16 && body + 16 <= data.size()) {
            byteRate = launchIntroLittleEndian(data, body + 8, 4);
        } else if (id == "data") {
            // A "data" chunk with no usable "fmt " before it has no known length, and this also
            // avoids dividing by zero.
            if (byteRate == 0) return std::nullopt;
            // A header may claim more bytes than are present; only those present count.
            const auto available = std::min<std::size_t>(size, data.size() - body);
            return static_cast<double>(available) / byteRate;
        }
        // RIFF pads chunks to an even length, so a body of 5 bytes takes up 6.
        offset = body + size + (size % 2);
    }
    return std::nullopt;
}

LaunchIntroModel::Sound LaunchIntroModel::applicationSound() {
    Sound sound;
    const auto data = Resources::find(ScanSound::resourcePath(ScanSound::Cue::launchIntro));
    sound.seconds = data ? wavSeconds(*data).value_or(0) : 0;
    sound.start = [] {
        auto& player = ScanSound::shared();
        player.play(ScanSound::Cue::launchIntro);
        // Whether the sound started is judged by the player's current cue after the call.
        return player.currentCue() == ScanSound::Cue::launchIntro;
    };
    sound.stop = [] { ScanSound::shared().stop(ScanSound::Cue::launchIntro); };
    return sound;
}

}  // namespace vantorel::LaunchIntro
