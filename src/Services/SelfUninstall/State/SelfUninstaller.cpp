/*
 * Runs the uninstall as a series of phases. load() finds the parts that are on and ends in
 * confirm; start() builds steps_, the record that the later methods read and update. runParts()
 * turns parts off, then runMoves() moves the data and last the bundle. A failed part or data step
 * rests in stepFailed, where retry() or uninstallAnyway() can continue, while a bundle that cannot
 * go ends in couldNotMove. Stopping works only before the moves begin. The object may be destroyed
 * during a wait, so a QPointer is checked after each co_await that is followed by member access.
 */
#include "Services/SelfUninstall/State/SelfUninstaller.h"

#include <QPointer>
#include <algorithm>

namespace vantorel {

SelfUninstaller::SelfUninstaller(const PartControls& parts, std::shared_ptr<SelfUninstallFileMover> mover,
                                 std::function<void(bool)> setRunning, OtherCopiesFinder otherCopies, QObject* parent)
    : QObject(parent),
      mover_(std::move(mover)),
      setRunning_(std::move(setRunning)),
      findOtherCopies_(std::move(otherCopies)) {
    // Null controls are dropped, and when two controls name the same part the later one replaces
    // the earlier.
    for (const auto& control : parts)
        if (control) parts_[control->part()] = control;
    // These defaults let the other methods call both functions without a test. Without a finder,
    // no other copies are reported.
    if (!findOtherCopies_) findOtherCopies_ = []() -> QCoro::Task<Paths> { co_return Paths{}; };
    if (!setRunning_) setRunning_ = [](bool) {};
}

SelfUninstaller::~SelfUninstaller() = default;

SelfUninstaller::Steps SelfUninstaller::failedSteps() const {
    Steps failed;
    std::copy_if(steps_.begin(), steps_.end(), std::back_inserter(failed),
                 [](const Step& step) { return step.state == StepState::failed; });
    return failed;
}

// Four refusals share the answer notThisApp. alreadyInTrash does not arrive from runMoves(), which
// treats it as success before asking here.
SelfUninstallMoveProblem SelfUninstaller::problem(SelfUninstallPolicy::Refusal refusal) {
    using R = SelfUninstallPolicy::Refusal;
    switch (refusal) {
    case R::translocated:
        return SelfUninstallMoveProblem::translocated;
    case R::readOnlyVolume:
        return SelfUninstallMoveProblem::readOnlyVolume;
    case R::notMovable:
        return SelfUninstallMoveProblem::refusedByMacOS;
    case R::missing:
    case R::notAnApp:
    case R::notThisApp:
    case R::alreadyInTrash:
        break;
    }
    return SelfUninstallMoveProblem::notThisApp;
}

// ---- Reading and confirmation -------------------------------------------------

QCoro::Task<> SelfUninstaller::load() {
    QPointer<SelfUninstaller> self(this);
    setPhase({PhaseKind::reading});
    Parts on;
    // Reading in this fixed order also fixes the order of partsOn_ and of the steps built from it.
    // A part without a control is passed over as if it were off.
    for (auto part : allSelfUninstallParts) {
        auto found = parts_.find(part);
        if (found == parts_.end()) continue;
        auto control = found->second;
        const bool isOn = co_await control->isOn(false);
        if (!self) co_return;
        if (isOn) on.push_back(part);
    }
    setPartsOn(std::move(on));
    auto copies = co_await findOtherCopies_();
    if (!self) co_return;
    setOtherCopies(std::move(copies));
    // Asked only once the copies are set. A choice to move the data is withdrawn here, before the
    // user can confirm it.
    if (!mayMoveData()) setMovesData(false);
    setPhase({PhaseKind::confirm});
}

QCoro::Task<> SelfUninstaller::start() {
    // Does nothing outside confirm, so a second call during a run cannot start another one beside
    // it.
    if (phase_.kind != PhaseKind::confirm) co_return;
    Steps steps;
    // Parts come first, then the data, and the bundle is always last. With the helper and the
    // login item on and the data chosen, the steps are adminHelper, loginItem, data, app.
    for (auto part : partsOn_) steps.push_back({StepKind::ofPart(part), StepState::pending});
    if (movesData_ && mayMoveData()) steps.push_back({StepKind::data(), StepState::pending});
    steps.push_back({StepKind::app(), StepState::pending});
    setSteps(std::move(steps));
    stopRequested_ = false;
    setIsStopping(false);
    setRunning_(true);
    setPhase({PhaseKind::working});
    co_await runParts();
}

QCoro::Task<> SelfUninstaller::retry() {
    if (phase_.kind != PhaseKind::stepFailed) co_return;
    // Finished steps stay done and are not repeated. If only the data step had failed, runParts()
    // then finds no pending part and no failed step and goes straight on to the moves.
    for (std::size_t i = 0; i < steps_.size(); ++i)
        if (steps_[i].state == StepState::failed || steps_[i].state == StepState::skipped)
            setStepState(i, StepState::pending);
    stopRequested_ = false;
    setPhase({PhaseKind::working});
    co_await runParts();
}

QCoro::Task<> SelfUninstaller::uninstallAnyway() {
    if (phase_.kind != PhaseKind::stepFailed) co_return;
    // Failed parts stay failed and are left as they are. Skipped steps become pending again, and
    // so does a failed data step unless the data is split; split data keeps its failed step, so
    // runMoves() passes it by and moves only the bundle.
    for (std::size_t i = 0; i < steps_.size(); ++i) {
        const auto& step = steps_[i];
        if (step.state == StepState::skipped)
            setStepState(i, StepState::pending);
        else if (step.state == StepState::failed && step.kind.kind == StepKind::Kind::data && !dataIsSplit_)
            setStepState(i, StepState::pending);
    }
    setPhase({PhaseKind::working});
    co_await runMoves();
}

void SelfUninstaller::requestStop() {
    // A request counts only while parts are being turned off. The run notices it before the next
    // pending part or after the last one, not in the middle of a part.
    if (phase_.kind != PhaseKind::working || hasStartedMoving_) return;
    stopRequested_ = true;
    setIsStopping(true);
}

void SelfUninstaller::dismissed() {
    // The running mark is lifted when no move has begun or the run rests in stepFailed, and only
    // if mayCancel() agrees. Otherwise closing leaves the mark as it is.
    const bool stillQuiet = !hasStartedMoving_ || phase_.kind == PhaseKind::stepFailed;
    if (stillQuiet && mayCancel()) setRunning_(false);
}

// ---- The run -------------------------------------------------------------------

QCoro::Task<> SelfUninstaller::runParts() {
    QPointer<SelfUninstaller> self(this);
    const std::size_t count = steps_.size();
    for (std::size_t i = 0; i < count; ++i) {
        // Copied, because setSteps() may replace the vector while this coroutine is suspended, and
        // a reference into it would dangle.
        const Step step = steps_[i];
        if (step.kind.kind != StepKind::Kind::part || step.state != StepState::pending) continue;
        if (stopRequested_) {
            finishStop();
            co_return;
        }
        setStepState(i, StepState::working);
        auto found = parts_.find(step.kind.part);
        if (found == parts_.end()) {
            setStepState(i, StepState::failed);
            continue;
        }
        // The control stays alive across the waits even if the model goes.
        auto control = found->second;
        co_await control->turnOff();
        if (!self) co_return;
        // This look alone decides the step. A part that is still on does not end the loop, so the
        // parts after it are still turned off.
        const bool stillOn = co_await control->isOn(true);
        if (!self) co_return;
        setStepState(i, stillOn ? StepState::failed : StepState::done);
    }
    // A stop that arrived during the last part is caught here, before anything moves, and it
    // outranks failed steps. Otherwise a single failed part is enough to hold back both moves.
    if (stopRequested_)
        finishStop();
    else if (failedSteps().empty())
        co_await runMoves();
    else
        failRemaining();
}

QCoro::Task<> SelfUninstaller::runMoves() {
    QPointer<SelfUninstaller> self(this);
    // Held locally so that the mover outlives this object while one of its tasks is awaited.
    auto mover = mover_;
    // Set before the first wait, so requestStop() is refused from here on.
    setHasStartedMoving(true);
    setIsStopping(false);
    // Uses this, so after a wait it may be called only once self has been checked.
    const auto indexOf = [this](StepKind::Kind kind, bool pendingOnly) -> std::optional<std::size_t> {
        for (std::size_t i = 0; i < steps_.size(); ++i)
            if (steps_[i].kind.kind == kind && (!pendingOnly || steps_[i].state == StepState::pending)) return i;
        return std::nullopt;
    };

    // There is no pending data step when the data was not chosen or an earlier attempt left it
    // split; the bundle then goes alone.
    if (auto data = indexOf(StepKind::Kind::data, true)) {
        // The bundle is judged first: no data is touched when the bundle
        // could not be moved afterwards.
        const auto refusal = co_await mover->appRefusal();
        if (!self) co_return;
        // A bundle already in the Trash is no obstacle: the data may follow it, and the same
        // refusal from moveApp() later counts as done.
        if (refusal && *refusal != SelfUninstallPolicy::Refusal::alreadyInTrash) {
            setStepState(*data, StepState::skipped);
            if (auto app = indexOf(StepKind::Kind::app, false)) setStepState(*app, StepState::failed);
            setPhase(Phase::couldNotMove(problem(*refusal)));
            co_return;
        }
        setStepState(*data, StepState::working);
        // Asked again because a copy may have appeared since load(). If one is found, the data
        // stays but the bundle still goes.
        auto copies = co_await findOtherCopies_();
        if (!self) co_return;
        if (!copies.empty()) {
            setOtherCopies(std::move(copies));
            setStepState(*data, StepState::skipped);
        } else {
            const auto result = co_await mover->moveData();
            if (!self) co_return;
            switch (result) {
            case SelfUninstallDataMove::moved:
                setStepState(*data, StepState::done);
                setMovedData(true);
                setDataIsSplit(false);
                break;
            case SelfUninstallDataMove::keptForOtherCopy:
                setStepState(*data, StepState::skipped);
                break;
            case SelfUninstallDataMove::failedPartly:
                // The mark keeps uninstallAnyway() from moving the data a second time. Apart from
                // that, the step fails like a plain failure.
                setDataIsSplit(true);
                [[fallthrough]];
            case SelfUninstallDataMove::failed:
                setStepState(*data, StepState::failed);
                failRemaining();
                co_return;
            }
        }
    }

    auto app = indexOf(StepKind::Kind::app, false);
    if (!app) co_return;
    setStepState(*app, StepState::working);
    const auto moved = co_await mover->moveApp();
    if (!self) co_return;
    using Kind = SelfUninstallAppMove::Kind;
    if (moved.kind == Kind::moved ||
        (moved.kind == Kind::refused && moved.refusal == SelfUninstallPolicy::Refusal::alreadyInTrash)) {
        setStepState(*app, StepState::done);
        setPhase({PhaseKind::done});
        co_return;
    }
    setStepState(*app, StepState::failed);
    if (movedData_) {
        // Settings and history only go when the application goes too.
        const bool allBack = co_await mover->putDataBack();
        if (!self) co_return;
        // When everything came back, the data counts as not moved and its step as skipped. When
        // something stayed behind, movedData_ remains true, the data is marked as split and its
        // step fails.
        setMovedData(!allBack);
        setDataIsSplit(!allBack);
        if (auto data = indexOf(StepKind::Kind::data, false))
            setStepState(*data, allBack ? StepState::skipped : StepState::failed);
    }
    // A failed move carries only a filler refusal, so its problem is set directly; a real refusal
    // is translated by problem().
    setPhase(Phase::couldNotMove(moved.kind == Kind::failed ? SelfUninstallMoveProblem::refusedByMacOS
                                                            : problem(moved.refusal)));
}

// Goes back to confirm with the parts still to do, gathered before the steps are cleared. With the
// watcher done, the helper failed and the login item pending, partsOn_ becomes adminHelper,
// loginItem, and the next start() plans just those.
void SelfUninstaller::finishStop() {
    stopRequested_ = false;
    setIsStopping(false);
    setRunning_(false);
    Parts stillOn;
    for (const auto& step : steps_)
        if (step.kind.kind == StepKind::Kind::part && step.state != StepState::done) stillOn.push_back(step.kind.part);
    setPartsOn(std::move(stillOn));
    setSteps({});
    setPhase({PhaseKind::confirm});
}

// Done and failed steps keep their state. Skipped marks work that was not tried, which retry() and
// uninstallAnyway() make pending again.
void SelfUninstaller::failRemaining() {
    for (std::size_t i = 0; i < steps_.size(); ++i)
        if (steps_[i].state == StepState::pending) setStepState(i, StepState::skipped);
    setPhase({PhaseKind::stepFailed});
}

// ---- Published state -------------------------------------------------------------

void SelfUninstaller::setStepState(std::size_t index, StepState state) {
    // The index must lie within steps_, as nothing checks it here. The signal goes out even when
    // the state is the same as before.
    steps_[index].state = state;
    emit stepsChanged();
}

// This setter and those below hand publish() the field, its new value and the matching signal;
// assigning such a field directly would bypass that.
void SelfUninstaller::setPhase(Phase phase) {
    publish(phase_, phase, &SelfUninstaller::phaseChanged);
}

void SelfUninstaller::setPartsOn(Parts parts) {
    publish(partsOn_, std::move(parts), &SelfUninstaller::partsOnChanged);
}

void SelfUninstaller::setSteps(Steps steps) {
    publish(steps_, std::move(steps), &SelfUninstaller::stepsChanged);
}

void SelfUninstaller::setMovesData(bool moves) {
    publish(movesData_, moves, &SelfUninstaller::movesDataChanged);
}

void SelfUninstaller::setIsStopping(bool stopping) {
    publish(isStopping_, stopping, &SelfUninstaller::isStoppingChanged);
}

void SelfUninstaller::setHasStartedMoving(bool started) {
    publish(hasStartedMoving_, started, &SelfUninstaller::hasStartedMovingChanged);
}

void SelfUninstaller::setMovedData(bool moved) {
    publish(movedData_, moved, &SelfUninstaller::movedDataChanged);
}

void SelfUninstaller::setDataIsSplit(bool split) {
    publish(dataIsSplit_, split, &SelfUninstaller::dataIsSplitChanged);
}

// Called by load() and again by the data step when copies turn up, the later list replacing the
// earlier one.
void SelfUninstaller::setOtherCopies(Paths copies) {
    publish(otherCopies_, std::move(copies), &SelfUninstaller::otherCopiesChanged);
}

}  // namespace vantorel
