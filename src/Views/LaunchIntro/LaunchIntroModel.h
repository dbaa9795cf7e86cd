#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "Services/Store/ScanFlows.h"

namespace vantorel::LaunchIntro {

// The launch intro's timeline: the logo fades in, at 0.8 s the landscape
// comes into focus while the icon shrinks and the name appears, and at
// 2.15 s the intro is over. With reduced motion the final picture stands
// for as long as the sound (at least 0.45 s, never beyond 2.15 s). A skip
// ends it at once. It ends once; the sound stops whenever it ends.
class LaunchIntroModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY reduceMotionChanged)
    Q_PROPERTY(int phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(double blurRadius READ blurRadius NOTIFY phaseChanged)
    Q_PROPERTY(double logoOpacity READ logoOpacity NOTIFY phaseChanged)
    Q_PROPERTY(double iconScale READ iconScale NOTIFY phaseChanged)
    Q_PROPERTY(double nameOpacity READ nameOpacity NOTIFY phaseChanged)
    // Milliseconds of the animation that leads into the current phase.
    Q_PROPERTY(int phaseAnimationMilliseconds READ phaseAnimationMilliseconds NOTIFY phaseChanged)
    Q_PROPERTY(bool isFinished READ isFinished NOTIFY finished)

public:
    static constexpr double logoFadeSeconds = 0.66;
    static constexpr double focusStartSeconds = 0.8;
    static constexpr double focusSeconds = 0.85;
    static constexpr double totalSeconds = 2.15;
    static constexpr double stillMinimumSeconds = 0.45;

    // The intro's sound: started once, stopped whenever the intro ends.
    struct Sound {
        std::function<bool()> start;  // false when it could not play
        std::function<void()> stop;
        double seconds = 0;
    };

    explicit LaunchIntroModel(QObject* parent = nullptr);
    ~LaunchIntroModel() override;

    void setTimers(std::shared_ptr<FlowTimers> timers) { timers_ = std::move(timers); }
    void setSound(Sound sound) { sound_ = std::move(sound); }
    bool reduceMotion() const { return reduceMotion_; }
    void setReduceMotion(bool reduce);

    int phase() const { return phase_; }
    double blurRadius() const { return reduceMotion_ || phase_ >= 2 ? 0 : 12; }
    double logoOpacity() const { return reduceMotion_ || phase_ >= 1 ? 1 : 0; }
    double iconScale() const { return !reduceMotion_ && phase_ >= 2 ? 0.74 : 1.0; }
    double nameOpacity() const { return reduceMotion_ || phase_ >= 2 ? 1 : 0; }
    int phaseAnimationMilliseconds() const;
    bool isFinished() const { return finished_; }

    // The intro came on screen: the sound starts and the sequence runs.
    Q_INVOKABLE void start();
    // "Skip Intro" or Escape.
    Q_INVOKABLE void skip() { finish(); }
    // The intro left the screen for another reason: nothing more happens.
    Q_INVOKABLE void stop();

    // The length of a RIFF/WAVE sound from its header; none when the data
    // is no PCM WAVE.
    static std::optional<double> wavSeconds(std::string_view data);
    // The application's intro sound through the cue player.
    static Sound applicationSound();

signals:
    void reduceMotionChanged();
    void phaseChanged();
    void finished();

private:
    void setPhase(int phase);
    void finish();
    void stopSound();

    std::shared_ptr<FlowTimers> timers_;
    Sound sound_;
    bool reduceMotion_ = false;
    bool started_ = false;
    bool finished_ = false;
    bool soundPlaying_ = false;
    int phase_ = 0;
    FlowTimerHandle pending_;
};

}  // namespace vantorel::LaunchIntro
