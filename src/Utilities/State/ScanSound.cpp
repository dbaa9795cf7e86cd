/*
 * Plays one sound cue at a time. `play` looks up the cue's bytes by resource path, has the factory
 * turn them into a player and swaps that in for the previous one; the factory used by `shared`
 * goes through a temporary file. `stop` acts only on the cue last started, and a silent instance
 * plays nothing.
 */
#include "Utilities/State/ScanSound.h"

#include <QFile>
#include <QSoundEffect>
#include <QTemporaryDir>
#include <QUrl>

#include "Platform/Resources.h"
#include "Utilities/TestHost.h"

namespace vantorel {
namespace {

// Qt plays sound effects from files, so each cue is written once per
// process into a private temporary folder that goes away at exit.
std::optional<QString> cueFile(ScanSound::Cue cue, std::string_view data) {
    static QTemporaryDir folder;
    if (!folder.isValid()) return std::nullopt;
    const auto name = ScanSound::resourceName(cue);
    const QString path = folder.filePath(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())) + ".wav");
    // Later calls reuse the file without looking at `data`.
    if (QFile::exists(path)) return path;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return std::nullopt;
    const auto written = file.write(data.data(), static_cast<qint64>(data.size()));
    if (written != static_cast<qint64>(data.size()) || !file.flush()) {
        // A partial file must not stay: the check above would take it for a finished cue on the
        // next call.
        file.remove();
        return std::nullopt;
    }
    return path;
}

class SoundEffectPlayer final : public ScanSound::Player {
public:
    explicit SoundEffectPlayer(const QString& file) { effect_.setSource(QUrl::fromLocalFile(file)); }
    // Playback starts as soon as the effect has loaded.
    void start() override { effect_.play(); }
    void stop() override { effect_.stop(); }

private:
    QSoundEffect effect_;
};

std::unique_ptr<ScanSound::Player> makeSoundEffectPlayer(ScanSound::Cue cue, std::string_view data) {
    const auto file = cueFile(cue, data);
    if (!file) return nullptr;
    return std::make_unique<SoundEffectPlayer>(*file);
}

}  // namespace

// The name is the stem of both the resource path and the temporary file, so it must differ for
// each cue; two cues with one name would share whichever file was written first.
std::string_view ScanSound::resourceName(Cue cue) {
    switch (cue) {
    case Cue::scanDone:
        return "after scanning done";
    case Cue::scanClear:
        return "after scanning clear";
    case Cue::virusCleared:
        return "after virus cleared";
    case Cue::launchIntro:
        return "launch-intro";
    }
    return {};
}

std::string ScanSound::resourcePath(Cue cue) {
    return "sounds/" + std::string(resourceName(cue)) + ".wav";
}

ScanSound& ScanSound::shared() {
    // Never destroyed: its sound effect must not outlive the application
    // object in the static destructors at exit.
    static ScanSound* instance = new ScanSound(TestHost::isActive(), makeSoundEffectPlayer, Resources::find);
    return *instance;
}

ScanSound::ScanSound(bool silent, PlayerFactory makePlayer, ResourceLookup lookup)
    : silent_(silent), makePlayer_(std::move(makePlayer)), lookup_(std::move(lookup)) {}

ScanSound::~ScanSound() = default;

void ScanSound::play(Cue cue) {
    if (silent_) return;
    const std::string path = resourcePath(cue);
    const auto data = lookup_(path);
    if (!data) return;
    auto player = makePlayer_(cue, *data);
    if (!player) return;
    // The old player is stopped only once the new one exists, so a missing resource or a failed
    // write does not cut off a sound in progress.
    if (player_) player_->stop();
    player_ = std::move(player);
    currentCue_ = cue;
    player_->start();
}

void ScanSound::stop(Cue cue) {
    // A late stop for a cue that has since been replaced leaves the newer one playing.
    if (!player_ || currentCue_ != cue) return;
    player_->stop();
}

}  // namespace vantorel
