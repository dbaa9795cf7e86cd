#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vantorel {

// The short sound cues of the application: one sounds at a time, and a new
// cue cuts off the one still playing. Silent under a test host, and silent
// when a cue's resource, its file or the audio device is missing.
// Main thread only.
class ScanSound {
public:
    enum class Cue {
        scanDone,      // a scan run finished (or a malware scan found something)
        scanClear,     // a malware scan found nothing
        virusCleared,  // a confirmed detection went to the Trash
        launchIntro,   // the launch intro's title card
    };

    // A started cue that can be cut off.
    class Player {
    public:
        virtual ~Player() = default;
        virtual void start() = 0;
        virtual void stop() = 0;
    };
    // Makes a player for a cue from its sound data; none when it cannot.
    using PlayerFactory = std::function<std::unique_ptr<Player>(Cue cue, std::string_view data)>;
    // The embedded sound data of a resource path; none when missing.
    using ResourceLookup = std::function<std::optional<std::string_view>(std::string_view name)>;

    // The cue's resource name ("after scanning done") and its path among the
    // bundle resources ("sounds/after scanning done.wav").
    static std::string_view resourceName(Cue cue);
    static std::string resourcePath(Cue cue);

    static ScanSound& shared();

    ScanSound(bool silent, PlayerFactory makePlayer, ResourceLookup lookup);
    ~ScanSound();
    ScanSound(const ScanSound&) = delete;
    ScanSound& operator=(const ScanSound&) = delete;

    void play(Cue cue);
    // Cuts off `cue` if it is the one sounding.
    void stop(Cue cue);
    // The cue of the current player, if any cue was started.
    std::optional<Cue> currentCue() const { return currentCue_; }

private:
    bool silent_;
    PlayerFactory makePlayer_;
    ResourceLookup lookup_;
    std::unique_ptr<Player> player_;
    std::optional<Cue> currentCue_;
};

}  // namespace vantorel
