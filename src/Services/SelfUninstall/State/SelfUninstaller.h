#pragma once

#include <QObject>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "Services/SelfUninstall/SelfUninstallTypes.h"

namespace vantorel {

// One background part of the application, able to say whether it is on and
// to turn it off through the service that owns it. Nothing is reported by
// `turnOff()`: only a thorough look afterwards decides whether it worked.
class SelfUninstallPartControl {
public:
    virtual ~SelfUninstallPartControl() = default;
    virtual SelfUninstallPart part() const = 0;
    // A quick look, or with `thorough` one that may wait and look again.
    virtual QCoro::Task<bool> isOn(bool thorough) = 0;
    virtual QCoro::Task<> turnOff() = 0;
};

// Checks the running bundle, moves settings and history, moves the bundle.
// Every outcome is a value; nothing is thrown.
class SelfUninstallFileMover {
public:
    virtual ~SelfUninstallFileMover() = default;
    virtual QCoro::Task<SelfUninstallDataMove> moveData() = 0;
    // Why the bundle may not be moved, or nothing when it may.
    virtual QCoro::Task<std::optional<SelfUninstallPolicy::Refusal>> appRefusal() = 0;
    virtual QCoro::Task<SelfUninstallAppMove> moveApp() = 0;
    // After a data move that returned `moved`, the bundle could not follow:
    // puts the moved data back where it was and forgets that the defaults
    // are to be removed. True when everything is back.
    virtual QCoro::Task<bool> putDataBack() = 0;
};

// The removal of the application by itself: reads which background parts
// are on, waits for the user's confirmation, turns the parts off in a fixed
// order (each judged by a thorough second look), optionally moves settings
// and history to the Trash all or nothing, then moves the bundle. It does no
// file or service work of its own; the sheet draws one screen per phase.
// Main thread only.
class SelfUninstaller : public QObject {
    Q_OBJECT

public:
    enum class PhaseKind { couldNotMove, reading, confirm, working, stepFailed, done };
    Q_ENUM(PhaseKind)

    // Where the run stands; `problem` belongs to `couldNotMove` only.
    struct Phase {
        PhaseKind kind = PhaseKind::reading;
        SelfUninstallMoveProblem problem = SelfUninstallMoveProblem::notThisApp;

        static Phase couldNotMove(SelfUninstallMoveProblem why) { return {PhaseKind::couldNotMove, why}; }
        friend bool operator==(const Phase& a, const Phase& b) {
            return a.kind == b.kind && (a.kind != PhaseKind::couldNotMove || a.problem == b.problem);
        }
    };

    // What a step of the run does: turn one part off, move the data, or
    // move the bundle.
    struct StepKind {
        enum class Kind { part, data, app };
        Kind kind = Kind::app;
        // Meaningful only for `part`.
        SelfUninstallPart part = SelfUninstallPart::deletedAppsWatcher;

        static StepKind ofPart(SelfUninstallPart p) { return {Kind::part, p}; }
        static StepKind data() { return {Kind::data, SelfUninstallPart::deletedAppsWatcher}; }
        static StepKind app() { return {Kind::app, SelfUninstallPart::deletedAppsWatcher}; }
        friend bool operator==(const StepKind& a, const StepKind& b) {
            return a.kind == b.kind && (a.kind != Kind::part || a.part == b.part);
        }
    };

    enum class StepState { pending, working, done, failed, skipped };
    Q_ENUM(StepState)

    // One row of the run; its identity is its kind.
    struct Step {
        StepKind kind;
        StepState state = StepState::pending;
        friend bool operator==(const Step&, const Step&) = default;
    };

    using PartControls = std::vector<std::shared_ptr<SelfUninstallPartControl>>;
    using OtherCopiesFinder = std::function<QCoro::Task<std::vector<std::filesystem::path>>()>;
    using Steps = std::vector<Step>;
    using Parts = std::vector<SelfUninstallPart>;
    using Paths = std::vector<std::filesystem::path>;

    Q_PROPERTY(Phase phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(Parts partsOn READ partsOn NOTIFY partsOnChanged)
    Q_PROPERTY(Steps steps READ steps NOTIFY stepsChanged)
    Q_PROPERTY(bool movesData READ movesData WRITE setMovesData NOTIFY movesDataChanged)
    Q_PROPERTY(bool isStopping READ isStopping NOTIFY isStoppingChanged)
    Q_PROPERTY(bool hasStartedMoving READ hasStartedMoving NOTIFY hasStartedMovingChanged)
    Q_PROPERTY(bool movedData READ movedData NOTIFY movedDataChanged)
    Q_PROPERTY(bool dataIsSplit READ dataIsSplit NOTIFY dataIsSplitChanged)
    Q_PROPERTY(Paths otherCopies READ otherCopies NOTIFY otherCopiesChanged)
    // Derived; they change with `otherCopies`, `dataIsSplit` and `steps`.
    Q_PROPERTY(bool mayMoveData READ mayMoveData NOTIFY otherCopiesChanged)
    Q_PROPERTY(bool mayCancel READ mayCancel NOTIFY dataIsSplitChanged)

    // Controls are keyed by their part; of two for the same part the later
    // one wins. Without `otherCopies` no other copy is ever found.
    SelfUninstaller(const PartControls& parts, std::shared_ptr<SelfUninstallFileMover> mover,
                    std::function<void(bool running)> setRunning, OtherCopiesFinder otherCopies = {},
                    QObject* parent = nullptr);
    ~SelfUninstaller() override;

    const Phase& phase() const { return phase_; }
    const Parts& partsOn() const { return partsOn_; }
    const Steps& steps() const { return steps_; }
    bool movesData() const { return movesData_; }
    void setMovesData(bool moves);
    bool isStopping() const { return isStopping_; }
    bool hasStartedMoving() const { return hasStartedMoving_; }
    bool movedData() const { return movedData_; }
    bool dataIsSplit() const { return dataIsSplit_; }
    const Paths& otherCopies() const { return otherCopies_; }

    bool mayMoveData() const { return otherCopies_.empty(); }
    bool mayCancel() const { return !dataIsSplit_; }
    // The steps whose state is `failed`, in step order.
    Steps failedSteps() const;

    // Reads the parts and the other copies; ends in `confirm`.
    virtual QCoro::Task<> load();
    // Only in `confirm`: builds the steps and runs them.
    QCoro::Task<> start();
    // Only in `stepFailed`: runs the failed and skipped steps again.
    QCoro::Task<> retry();
    // Only in `stepFailed`: leaves failed parts as they are and runs the moves.
    QCoro::Task<> uninstallAnyway();
    // Asks the running part turn-off to stop before the next part.
    Q_INVOKABLE void requestStop();
    // The sheet was cancelled.
    Q_INVOKABLE void dismissed();

    // The problem shown for a refusal of the bundle.
    static SelfUninstallMoveProblem problem(SelfUninstallPolicy::Refusal refusal);

    // The application's own self-uninstaller: its live part controls and
    // file mover, or, under a test host, no parts and a mover that refuses
    // everything. `setRunning` quiets the rest of the application.
    static std::shared_ptr<SelfUninstaller> live(std::function<void(bool running)> setRunning);

signals:
    void phaseChanged();
    void partsOnChanged();
    void stepsChanged();
    void movesDataChanged();
    void isStoppingChanged();
    void hasStartedMovingChanged();
    void movedDataChanged();
    void dataIsSplitChanged();
    void otherCopiesChanged();

private:
    QCoro::Task<> runParts();
    QCoro::Task<> runMoves();
    void finishStop();
    void failRemaining();
    void setStepState(std::size_t index, StepState state);
    void setPhase(Phase phase);
    void setPartsOn(Parts parts);
    void setSteps(Steps steps);
    void setIsStopping(bool stopping);
    void setHasStartedMoving(bool started);
    void setMovedData(bool moved);
    void setDataIsSplit(bool split);
    void setOtherCopies(Paths copies);
    // Every assignment notifies, equal or not: the sheet counts assignments.
    template <typename Value>
    void publish(Value& field, Value value, void (SelfUninstaller::*changed)()) {
        field = std::move(value);
        emit(this->*changed)();
    }

    std::map<SelfUninstallPart, std::shared_ptr<SelfUninstallPartControl>> parts_;
    std::shared_ptr<SelfUninstallFileMover> mover_;
    std::function<void(bool)> setRunning_;
    OtherCopiesFinder findOtherCopies_;
    bool stopRequested_ = false;

    Phase phase_;
    Parts partsOn_;
    Steps steps_;
    bool movesData_ = false;
    bool isStopping_ = false;
    bool hasStartedMoving_ = false;
    bool movedData_ = false;
    bool dataIsSplit_ = false;
    Paths otherCopies_;
};

}  // namespace vantorel

Q_DECLARE_METATYPE(vantorel::SelfUninstaller::Phase)
Q_DECLARE_METATYPE(vantorel::SelfUninstaller::Step)
