/*
 * Checks the launch intro's timing, sound and painted landscape without real time passing. The
 * fixture hands the model manual timers and counting sound callbacks, so a test calls start(),
 * moves time by hand and then reads phase, picture values and the finished signal. The timing
 * tests step to just before a boundary and then onto or past it, which pins the moment and not
 * just the order. The landscape tests need no model: they compare computed outlines, dots and
 * painted pixels with fixed numbers.
 */
#include <gtest/gtest.h>

#include <QPainter>
#include <QSignalSpy>

#include <fstream>
#include <sstream>

#include "Services/Store/ScanTestSupport.h"
#include "Views/LaunchIntro/LaunchIntroLandscape.h"
#include "Views/LaunchIntro/LaunchIntroModel.h"

namespace vantorel::LaunchIntro {
namespace {

class LaunchIntroModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        model.setTimers(timers);
        // The sound is three values in order: a start callback that reports whether playback
        // began, a stop callback, and the length in seconds. The counters let tests prove that one
        // run starts and stops the sound once.
        model.setSound({[this] {
                            ++soundStarts;
                            return soundPlays;
                        },
                        [this] { ++soundStops; }, soundSeconds});
    }
    void useSound(double seconds) {
        soundSeconds = seconds;
        SetUp();
    }

    std::shared_ptr<testing::ManualFlowTimers> timers = std::make_shared<testing::ManualFlowTimers>();
    LaunchIntroModel model;
    // Declared after model because members are initialised in declaration order and the spy
    // connects to it.
    QSignalSpy finished{&model, &LaunchIntroModel::finished};
    int soundStarts = 0;
    int soundStops = 0;
    bool soundPlays = true;
    double soundSeconds = 1.6;
};

TEST_F(LaunchIntroModelTest, TheAnimatedIntroFocusesAtEightTenthsAndEndsOnceAtTwoPointFifteen) {
    EXPECT_EQ(model.logoOpacity(), 0);
    EXPECT_EQ(model.blurRadius(), 12);
    model.start();
    EXPECT_EQ(soundStarts, 1);
    EXPECT_EQ(model.phase(), 1);
    EXPECT_EQ(model.logoOpacity(), 1) << "animated in over 0.66 s";
    EXPECT_EQ(model.phaseAnimationMilliseconds(), 660);
    EXPECT_EQ(model.nameOpacity(), 0);
    // 0.79 s is just short of the focus change; the next 0.01 s reaches 0.8 s and turns phase 1
    // into phase 2.
    timers->advance(0.79);
    EXPECT_EQ(model.phase(), 1);
    timers->advance(0.01);
    EXPECT_EQ(model.phase(), 2);
    EXPECT_EQ(model.phaseAnimationMilliseconds(), 850);
    EXPECT_EQ(model.blurRadius(), 0);
    EXPECT_DOUBLE_EQ(model.iconScale(), 0.74);
    EXPECT_EQ(model.nameOpacity(), 1);
    // Total time is now 0.8 + 1.34 = 2.14 s, so nothing may have ended yet; the following 0.01 s
    // reaches 2.15 s.
    timers->advance(1.34);
    EXPECT_EQ(finished.count(), 0);
    EXPECT_EQ(soundStops, 0);
    timers->advance(0.01);
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(soundStops, 1) << "the sound stops at the end";
    model.skip();  // a skip at the very end changes nothing
    timers->advance(5);
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(soundStops, 1);
}

TEST_F(LaunchIntroModelTest, ReducedMotionShowsTheFinalPictureForTheSoundsLengthCappedAtTheAnimatedOne) {
    struct Case {
        double sound;
        bool plays;
        // The sound's length is held between 0.45 and 2.15 s: 1.6 stays, 0.2 rises to 0.45 and 3.0
        // drops to 2.15. When the sound does not play, its length is ignored and the minimum of
        // 0.45 applies.
        double lasts;
    } const cases[] = {{1.6, true, 1.6}, {0.2, true, 0.45}, {3.0, true, 2.15}, {3.0, false, 0.45}};
    for (const auto& [sound, plays, lasts] : cases) {
        LaunchIntroModel still;
        still.setTimers(timers);
        still.setReduceMotion(true);
        still.setSound({[plays = plays] { return plays; }, [] {}, sound});
        QSignalSpy done(&still, &LaunchIntroModel::finished);
        // With reduced motion the final picture must be there before start(), since no animation
        // leads to it.
        EXPECT_EQ(still.blurRadius(), 0);
        EXPECT_EQ(still.logoOpacity(), 1);
        EXPECT_DOUBLE_EQ(still.iconScale(), 1.0);
        EXPECT_EQ(still.nameOpacity(), 1);
        still.start();
        EXPECT_EQ(still.phaseAnimationMilliseconds(), 0);
        // Checks one millisecond either side of the end: for 1.6 s, no signal at 1.599 and exactly
        // one at 1.601.
        timers->advance(lasts - 0.001);
        EXPECT_EQ(done.count(), 0) << sound;
        timers->advance(0.002);
        EXPECT_EQ(done.count(), 1) << sound;
    }
}

TEST_F(LaunchIntroModelTest, ASkipEndsAtOnceStopsTheSoundAndNothingFollows) {
    model.start();
    timers->advance(0.3);
    model.skip();
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(soundStops, 1);
    // Runs well past both 0.8 and 2.15 s, so a timer that survived the skip would show up as a
    // second signal or a later phase.
    timers->advance(5);
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(model.phase(), 1) << "the sequence went no further";
}

TEST_F(LaunchIntroModelTest, LeavingTheScreenStopsTheSoundAndCallsNothing) {
    model.start();
    // stop() differs from skip(): it silences the sound but must not emit finished.
    model.stop();
    timers->advance(5);
    EXPECT_EQ(finished.count(), 0);
    EXPECT_EQ(soundStops, 1);
}

TEST(LaunchIntroSound, ItsLengthComesFromTheWaveHeader) {
    std::ifstream file(VANTOREL_SOURCE_WAV, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    const auto seconds = LaunchIntroModel::wavSeconds(bytes.str());
    // The result is optional, so this must hold before it is dereferenced; a file that could not
    // be read ends the test here.
    ASSERT_TRUE(seconds);
    EXPECT_NEAR(*seconds, 1.8, 0.01);
    // Carrying the RIFF and WAVE marks is not enough: without usable chunks after them there is no
    // length.
    EXPECT_FALSE(LaunchIntroModel::wavSeconds("RIFF....WAVEjunk"));
    EXPECT_FALSE(LaunchIntroModel::wavSeconds("ID3 not a wave"));
}

TEST(LaunchIntroLandscapeRule, TheHillsAndDotsFollowTheirFormulas) {
    const QSizeF size(1000, 600);
    const auto hill0 = LaunchIntroLandscape::hillOutline(0, size);
    // Point 0 is the bottom left corner, and points 1 to 49 run along the ridge to the right edge.
    // For hill 0 the ridge starts at y = 0.43 * 600 = 258.
    ASSERT_EQ(hill0.size(), 51);
    EXPECT_EQ(hill0.first(), QPointF(0, 600));
    EXPECT_NEAR(hill0[1].y() / 600, 0.43, 1e-9);
    EXPECT_NEAR(hill0[49].y() / 600, 0.4398, 0.00005);
    EXPECT_EQ(hill0[49].x(), 1000);
    EXPECT_NEAR(LaunchIntroLandscape::hillOutline(3, size)[1].y() / 600, 0.762, 0.0005);

    struct Case {
        int index;
        double x, y, width, height, opacity;
    } const dots[] = {
        {1, 0.1374, 0.667, 4, 2, 0.21}, {10, 0.3741, 0.881, 2, 1, 0.16}, {179, 0.5968, 0.923, 10, 5, 0.36}};
    for (const auto& [index, x, y, width, height, opacity] : dots) {
        const auto dot = LaunchIntroLandscape::dot(index, size);
        EXPECT_NEAR(dot.rect.x() / 1000, x, 0.00005) << index;
        EXPECT_NEAR(dot.rect.y() / 600, y, 0.0005) << index;
        EXPECT_EQ(dot.rect.width(), width) << index;
        EXPECT_EQ(dot.rect.height(), height) << index;
        EXPECT_NEAR(dot.opacity, opacity, 1e-12) << index;
    }
    EXPECT_EQ(LaunchIntroLandscape::skyTopLeft(), QColor::fromRgbF(0.79f, 0.94f, 0.79f));
    EXPECT_EQ(LaunchIntroLandscape::skyBottomRight(), QColor::fromRgbF(0.28f, 0.54f, 0.44f));
}

TEST(LaunchIntroLandscapeRule, ThePictureIsTheSameOnEveryDrawing) {
    const auto draw = [] {
        // A new QImage has uninitialised memory, so equal results also depend on the landscape
        // covering the whole picture.
        QImage image(400, 240, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        LaunchIntroLandscape::paintLandscape(painter, QSizeF(400, 240));
        return image;
    };
    const auto first = draw();
    EXPECT_EQ(first, draw());
    // Sky at the top left, the darkest hill at the bottom.
    EXPECT_NEAR(first.pixelColor(1, 1).greenF(), 0.94, 0.02);
    EXPECT_LT(first.pixelColor(200, 238).greenF(), 0.25);
}

}  // namespace
}  // namespace vantorel::LaunchIntro
