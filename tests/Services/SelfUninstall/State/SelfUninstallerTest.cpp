/*
 * Drives the uninstall model through its phases with fake parts and a fake mover: reading,
 * confirmation, the run itself, and an end that is done, a failed step or an app that could not be
 * moved. load() finds the parts that are on and the other copies, setMovesData() chooses whether
 * there is a data step, and start() turns the parts off, then moves the data and last the app.
 * After a failure, retry(), uninstallAnyway() and dismissed() are the ways on. The mover and the
 * logs belong to the fixture, so models built in one test share them, and tests clear or replace
 * them where old entries would disturb.
 */
#include "Services/SelfUninstall/State/SelfUninstaller.h"

#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>

#include "SelfUninstallFakes.h"

using namespace vantorel;
using namespace vantorel::fixtures;
namespace fs = std::filesystem;

namespace {

using Part = SelfUninstallPart;
using State = SelfUninstaller::StepState;
using Kind = SelfUninstaller::StepKind;
using PhaseKind = SelfUninstaller::PhaseKind;
using Refusal = SelfUninstallPolicy::Refusal;

// Takes the paths by value, so the task holds its own copy after the caller's local variable is
// gone.
QCoro::Task<SelfUninstaller::Paths> answer(SelfUninstaller::Paths paths) {
    co_return paths;
}

class SelfUninstallerTest : public ::testing::Test {
protected:
    std::unique_ptr<SelfUninstaller> make(SelfUninstaller::PartControls parts) {
        // The model receives the mover that is current at this moment; a test that wants a fresh
        // one must replace it before calling make. The callbacks keep a pointer to the fixture,
        // which outlives the models made in the test body.
        auto model = std::make_unique<SelfUninstaller>(
            parts, mover, [this](bool running) { runningCalls.push_back(running); },
            [this] {
                // Each look takes the next answer; the last one stays.
                auto found = copies.empty() ? SelfUninstaller::Paths{} : copies.front();
                // With {{}, {X}} the first look finds nothing, and the second and later ones find
                // X.
                if (copies.size() > 1) copies.erase(copies.begin());
                return answer(found);
            });
        return model;
    }

    // Loads, chooses whether to move data, and starts.
    void run(SelfUninstaller& model, bool movesData) {
        // Loading has to come first, because start() does nothing while the model is still
        // reading.
        QCoro::waitFor(model.load());
        model.setMovesData(movesData);
        QCoro::waitFor(model.start());
    }

    // Steps come in the order of the run: the parts, then the data if there is a data step, then
    // the app.
    static std::vector<State> states(const SelfUninstaller& model) {
        std::vector<State> found;
        for (const auto& step : model.steps()) found.push_back(step.state);
        return found;
    }

    std::shared_ptr<FakeMover> mover = std::make_shared<FakeMover>();
    // One entry per call to the application: true when a run starts, false when the user backs out
    // and normal work may resume.
    std::vector<bool> runningCalls;
    std::vector<SelfUninstaller::Paths> copies;
};

TEST_F(SelfUninstallerTest, WithNothingOnAndNoDataOnlyTheAppMoves) {
    auto off = std::make_shared<FakePart>(Part::adminHelper, false);
    auto model = make({off});
    run(*model, false);

    EXPECT_TRUE(model->partsOn().empty());
    ASSERT_EQ(model->steps().size(), 1u);
    EXPECT_EQ(model->steps()[0], (SelfUninstaller::Step{Kind::app(), State::done}));
    EXPECT_EQ(model->phase(), SelfUninstaller::Phase{PhaseKind::done});
    // Without a data step the mover is not asked for a refusal beforehand; the app move reports
    // its own.
    EXPECT_EQ(mover->calls, (std::vector<std::string>{"moveApp"}));
    EXPECT_EQ(off->turnOffs, 0);
    // No false follows a finished run, since the application is not meant to resume its work.
    EXPECT_EQ(runningCalls, (std::vector<bool>{true}));
}

TEST_F(SelfUninstallerTest, APartThatStaysOnFailsItsStepWhileTheOthersAreTried) {
    auto watcher = std::make_shared<FakePart>(Part::deletedAppsWatcher, true);
    auto helper = std::make_shared<FakePart>(Part::adminHelper, true, /*sticks=*/true);
    auto login = std::make_shared<FakePart>(Part::loginItem, true);
    // Given out of order, and twice for one part: the later control wins.
    auto shadowed = std::make_shared<FakePart>(Part::loginItem, false);
    auto model = make({login, shadowed, helper, watcher});
    QCoro::waitFor(model->load());
    // The login item is missing because the later control for it says off. The two others appear
    // in part order although they were given the other way round.
    EXPECT_EQ(model->partsOn(), (SelfUninstaller::Parts{Part::deletedAppsWatcher, Part::adminHelper}));

    auto fixedModel = make({login, helper, watcher});
    run(*fixedModel, true);
    // The helper sticks and fails, yet the login item after it is still turned off. Data and app
    // are skipped, so nothing is moved while a part may still be running.
    EXPECT_EQ(states(*fixedModel),
              (std::vector<State>{State::done, State::failed, State::done, State::skipped, State::skipped}));
    EXPECT_EQ(fixedModel->phase(), SelfUninstaller::Phase{PhaseKind::stepFailed});
    EXPECT_EQ(fixedModel->failedSteps(), (SelfUninstaller::Steps{{Kind::ofPart(Part::adminHelper), State::failed}}));
    EXPECT_TRUE(mover->calls.empty());

    // Once the part lets go, trying again finishes the run.
    helper->setSticks(false);
    QCoro::waitFor(fixedModel->retry());
    EXPECT_EQ(states(*fixedModel),
              (std::vector<State>{State::done, State::done, State::done, State::done, State::done}));
    EXPECT_EQ(fixedModel->phase(), SelfUninstaller::Phase{PhaseKind::done});
    // The retry leaves finished steps alone: the watcher was turned off in the first run and is
    // not asked again.
    EXPECT_EQ(watcher->turnOffs, 1);
    // The refusal is asked before the data moves, so that data does not leave for a bundle that
    // has to stay.
    EXPECT_EQ(mover->calls, (std::vector<std::string>{"appRefusal", "moveData", "moveApp"}));
}

TEST_F(SelfUninstallerTest, AStopDuringTheLastPartReturnsToConfirmationWithWhatIsStillOn) {
    auto watcher = std::make_shared<FakePart>(Part::deletedAppsWatcher, true);
    auto helper = std::make_shared<FakePart>(Part::adminHelper, true, /*sticks=*/true);
    auto login = std::make_shared<FakePart>(Part::loginItem, true);
    auto model = make({watcher, helper, login});
    // Requests the stop from inside the last part's work, the latest moment at which it can still
    // prevent the moves.
    login->duringTurnOff = [&] {
        model->requestStop();
        EXPECT_TRUE(model->isStopping());
    };
    run(*model, true);

    EXPECT_EQ(login->turnOffs, 1);
    EXPECT_EQ(model->phase(), SelfUninstaller::Phase{PhaseKind::confirm});
    // The parts are looked at again after the stop. Watcher and login item went off, while the
    // sticking helper is still on and is offered again.
    EXPECT_EQ(model->partsOn(), (SelfUninstaller::Parts{Part::adminHelper}));
    EXPECT_TRUE(model->steps().empty());
    EXPECT_FALSE(model->isStopping());
    EXPECT_TRUE(mover->calls.empty());
    EXPECT_EQ(runningCalls, (std::vector<bool>{true, false}));

    // The user may start again with only that part.
    helper->setSticks(false);
    QCoro::waitFor(model->start());
    EXPECT_EQ(model->phase(), SelfUninstaller::Phase{PhaseKind::done});
    // One attempt in the stopped run and one in this run, which starts from the confirmation
    // without another load().
    EXPECT_EQ(helper->turnOffs, 2);
}

TEST_F(SelfUninstallerTest, OtherCopiesKeepTheDataButNotTheApp) {
    // Found at load: no data step, even when asked for afterwards.
    copies = {{"/Volumes/Backup/Brisklet.app"}};
    auto model = make({});
    run(*model, true);
    EXPECT_FALSE(model->mayMoveData());
    // The copy was known after load(), so the later setMovesData(true) in run() has no effect and
    // no data step is made.
    EXPECT_EQ(model->steps(), (SelfUninstaller::Steps{{Kind::app(), State::done}}));

    // Appearing between the start and the data step: the data stays.
    copies = {{}, {"/Volumes/Backup/Brisklet.app"}};
    // The first model logged its moveApp in this same mover, which would spoil the comparison
    // below.
    mover->calls.clear();
    auto later = make({});
    run(*later, true);
    // The look at load() found no copy, so the data step exists; the look before the move finds
    // one, and the step is skipped. moveData is absent from the calls, so the model decides this
    // without the mover.
    EXPECT_EQ(later->steps(), (SelfUninstaller::Steps{{Kind::data(), State::skipped}, {Kind::app(), State::done}}));
    EXPECT_EQ(later->otherCopies(), (SelfUninstaller::Paths{"/Volumes/Backup/Brisklet.app"}));
    EXPECT_EQ(later->phase(), SelfUninstaller::Phase{PhaseKind::done});
    EXPECT_EQ(mover->calls, (std::vector<std::string>{"appRefusal", "moveApp"}));
}

TEST_F(SelfUninstallerTest, ABundleRefusedBeforeTheDataStepLeavesTheDataAlone) {
    struct Case {
        std::optional<Refusal> refusal;
        SelfUninstaller::Phase phase;
        std::vector<State> steps;
    };
    // The first three refusals end the run before the data step, which is skipped while the app
    // step fails. A bundle already in the Trash is where it should be, so that refusal lets the
    // data follow and both steps count as done.
    for (const auto& c : std::initializer_list<Case>{
             {Refusal::notThisApp,
              SelfUninstaller::Phase::couldNotMove(SelfUninstallMoveProblem::notThisApp),
              {State::skipped, State::failed}},
             {Refusal::notMovable,
              SelfUninstaller::Phase::couldNotMove(SelfUninstallMoveProblem::refusedByMacOS),
              {State::skipped, State::failed}},
             {Refusal::readOnlyVolume,
              SelfUninstaller::Phase::couldNotMove(SelfUninstallMoveProblem::readOnlyVolume),
              {State::skipped, State::failed}},
             {Refusal::alreadyInTrash, SelfUninstaller::Phase{PhaseKind::done}, {State::done, State::done}},
         }) {
        mover = std::make_shared<FakeMover>();
        mover->refusal = c.refusal;
        // The app move has to give the same answer as the early check, since the fake keeps the
        // two apart and would otherwise report a plain move.
        if (c.refusal == Refusal::alreadyInTrash) mover->appMove = SelfUninstallAppMove::refused(*c.refusal);
        auto model = make({});
        run(*model, true);
        EXPECT_EQ(model->phase(), c.phase);
        EXPECT_EQ(states(*model), c.steps);
        EXPECT_EQ(std::count(mover->calls.begin(), mover->calls.end(), "moveData"),
                  c.refusal == Refusal::alreadyInTrash ? 1 : 0);
    }
}

TEST_F(SelfUninstallerTest, TheAppMoveOutcomeDecidesTheEnd) {
    struct Case {
        SelfUninstallAppMove move;
        SelfUninstaller::Phase phase;
    };
    // Two outcomes lead to done: a move, and a bundle found in the Trash already. Problems are
    // coarser than refusals: a missing bundle is shown as notThisApp, and a move that failed
    // without a refusal as refusedByMacOS.
    for (const auto& c : std::initializer_list<Case>{
             {SelfUninstallAppMove::moved(), {PhaseKind::done}},
             {SelfUninstallAppMove::refused(Refusal::alreadyInTrash), {PhaseKind::done}},
             {SelfUninstallAppMove::failed(),
              SelfUninstaller::Phase::couldNotMove(SelfUninstallMoveProblem::refusedByMacOS)},
             {SelfUninstallAppMove::refused(Refusal::translocated),
              SelfUninstaller::Phase::couldNotMove(SelfUninstallMoveProblem::translocated)},
             {SelfUninstallAppMove::refused(Refusal::missing),
              SelfUninstaller::Phase::couldNotMove(SelfUninstallMoveProblem::notThisApp)},
         }) {
        mover->appMove = c.move;
        auto model = make({});
        run(*model, false);
        EXPECT_EQ(model->phase(), c.phase);
    }
}

TEST_F(SelfUninstallerTest, DataMovedForABundleThatCannotFollowComesBack) {
    // Both runs move the data and then fail on the app, so putDataBack is called. If everything
    // returns, the data step ends as skipped, as though it had not run; if something stays behind,
    // it ends as failed and the data counts as split.
    for (const bool allBack : {true, false}) {
        mover = std::make_shared<FakeMover>();
        mover->appMove = SelfUninstallAppMove::failed();
        mover->allDataBack = allBack;
        auto model = make({});
        run(*model, true);
        EXPECT_EQ(mover->calls, (std::vector<std::string>{"appRefusal", "moveData", "moveApp", "putDataBack"}));
        EXPECT_EQ(model->phase(), SelfUninstaller::Phase::couldNotMove(SelfUninstallMoveProblem::refusedByMacOS));
        EXPECT_EQ(model->movedData(), !allBack);
        EXPECT_EQ(model->dataIsSplit(), !allBack);
        EXPECT_EQ(states(*model), (std::vector<State>{allBack ? State::skipped : State::failed, State::failed}));
    }
}

TEST_F(SelfUninstallerTest, AFailedDataMoveStopsBeforeTheApp) {
    mover->dataMoves = {SelfUninstallDataMove::failed};
    auto model = make({});
    run(*model, true);
    // The app is not touched after a failed data move, so the user can still cancel with the
    // bundle in place.
    EXPECT_EQ(states(*model), (std::vector<State>{State::failed, State::skipped}));
    EXPECT_EQ(model->phase(), SelfUninstaller::Phase{PhaseKind::stepFailed});
    EXPECT_TRUE(model->mayCancel());

    // Uninstall anyway tries the data again, as nothing of it is in the Trash.
    mover->dataMoves = {SelfUninstallDataMove::moved};
    // The mover's answer was replaced first, because its queue repeats the last entry and would go
    // on failing.
    QCoro::waitFor(model->uninstallAnyway());
    EXPECT_EQ(states(*model), (std::vector<State>{State::done, State::done}));
    EXPECT_TRUE(model->movedData());

    // A cancel after the failure gives the application back its quiet work.
    runningCalls.clear();
    mover->dataMoves = {SelfUninstallDataMove::failed};
    auto failing = make({});
    run(*failing, true);
    failing->dismissed();
    // The true comes from the start of the run and the false from dismissed().
    EXPECT_EQ(runningCalls, (std::vector<bool>{true, false}));
}

TEST_F(SelfUninstallerTest, SplitDataCannotBeCancelledAndIsNotTriedAgainByUninstallAnyway) {
    mover->dataMoves = {SelfUninstallDataMove::failedPartly};
    auto model = make({});
    run(*model, true);
    EXPECT_TRUE(model->dataIsSplit());
    EXPECT_FALSE(model->mayCancel());
    model->dismissed();
    // dismissed() is ignored here: part of the data is already in the Trash, so the application is
    // not told to carry on.
    EXPECT_EQ(runningCalls, (std::vector<bool>{true}));

    QCoro::waitFor(model->uninstallAnyway());
    EXPECT_EQ(model->phase(), SelfUninstaller::Phase{PhaseKind::done});
    // The run ends as done but still lists the data step as failed, so a caller that looks only at
    // the phase would miss the split.
    EXPECT_EQ(model->failedSteps(), (SelfUninstaller::Steps{{Kind::data(), State::failed}}));
    // The single call is the one from the first run; uninstallAnyway() went straight on to the
    // app.
    EXPECT_EQ(std::count(mover->calls.begin(), mover->calls.end(), "moveData"), 1);

    // Trying again instead runs the data again; a complete move mends the split.
    mover->dataMoves = {SelfUninstallDataMove::failedPartly, SelfUninstallDataMove::moved};
    auto retried = make({});
    run(*retried, true);
    // The queue holds two answers: the run takes failedPartly and this retry takes moved.
    QCoro::waitFor(retried->retry());
    EXPECT_FALSE(retried->dataIsSplit());
    EXPECT_EQ(retried->phase(), SelfUninstaller::Phase{PhaseKind::done});
}

TEST_F(SelfUninstallerTest, OperationsOutsideTheirPhaseDoNothing) {
    auto part = std::make_shared<FakePart>(Part::loginItem, true);
    auto model = make({part});
    QCoro::waitFor(model->start());  // still reading
    QCoro::waitFor(model->retry());
    QCoro::waitFor(model->uninstallAnyway());
    model->requestStop();
    // None of the four calls above changed the phase, and the early start was not queued to run
    // later.
    EXPECT_EQ(model->phase(), SelfUninstaller::Phase{PhaseKind::reading});
    EXPECT_FALSE(model->isStopping());
    EXPECT_TRUE(model->steps().empty());

    // A cancel from the confirmation tells the application to carry on.
    QCoro::waitFor(model->load());
    model->dismissed();
    // There is no true before the false, which also shows that the early start() did not announce
    // a run.
    EXPECT_EQ(runningCalls, (std::vector<bool>{false}));

    // Once moving, a stop is no longer possible.
    mover->dataMoves = {SelfUninstallDataMove::failed};
    // The same model is loaded again after the cancel and runs normally, up to the data failure
    // set above.
    run(*model, true);
    model->requestStop();
    EXPECT_FALSE(model->isStopping());
    // The one turn-off belongs to the run just made, not to the early start().
    EXPECT_EQ(part->turnOffs, 1);
}

// The live model is built with its real collaborators, so this test relies on them recognising
// that the running program is not an installed bundle. The refusal comes before the data step,
// which is why data is skipped although it was asked for.
TEST(SelfUninstallerLive, UnderATestHostNothingIsOnAndNothingMoves) {
    std::vector<bool> running;
    auto model = SelfUninstaller::live([&](bool on) { running.push_back(on); });
    QCoro::waitFor(model->load());
    EXPECT_TRUE(model->partsOn().empty());
    model->setMovesData(true);
    QCoro::waitFor(model->start());
    EXPECT_EQ(model->phase(), SelfUninstaller::Phase::couldNotMove(SelfUninstallMoveProblem::notThisApp));
    EXPECT_EQ(model->steps(), (SelfUninstaller::Steps{{SelfUninstaller::StepKind::data(), State::skipped},
                                                      {SelfUninstaller::StepKind::app(), State::failed}}));
    // A failed app move does not by itself tell the application to resume; no false is sent until
    // the user dismisses.
    EXPECT_EQ(running, (std::vector<bool>{true}));
}

}  // namespace
