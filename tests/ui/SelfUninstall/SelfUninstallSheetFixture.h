#pragma once

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <coroutine>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "Services/SelfUninstall/State/SelfUninstaller.h"
#include "Services/Store/StoreFixture.h"
#include "Views/SelfUninstall/SelfUninstallSheetModel.h"

namespace vantorel::testing {

// Holds a coroutine until the test opens it; the coroutine then runs on at
// once, inside `open()`, so a test sees each step without timing.
class Gate {
public:
    auto wait() {
        struct Awaiter {
            Gate& gate;
            bool await_ready() const noexcept { return gate.isOpen_; }
            void await_suspend(std::coroutine_handle<> waiter) { gate.waiters_.push_back(waiter); }
            void await_resume() const noexcept {}
        };
        return Awaiter{*this};
    }
    void open() {
        isOpen_ = true;
        auto waiters = std::move(waiters_);
        waiters_.clear();
        for (auto waiter : waiters) waiter.resume();
    }
    bool isHolding() const { return !waiters_.empty(); }

private:
    bool isOpen_ = false;
    std::vector<std::coroutine_handle<>> waiters_;
};

// A background part that is on until turned off, unless it stays on.
class FakePart final : public SelfUninstallPartControl {
public:
    explicit FakePart(SelfUninstallPart part, bool staysOn = false, Gate* gate = nullptr)
        : staysOn(staysOn), part_(part), gate_(gate) {}
    SelfUninstallPart part() const override { return part_; }
    QCoro::Task<bool> isOn(bool) override { co_return on; }
    QCoro::Task<> turnOff() override {
        if (gate_) co_await gate_->wait();
        if (!staysOn) on = false;
    }

    bool on = true;
    bool staysOn;

private:
    SelfUninstallPart part_;
    Gate* gate_;
};

// A file mover that answers what the test sets and counts its moves.
class FakeMover final : public SelfUninstallFileMover {
public:
    QCoro::Task<SelfUninstallDataMove> moveData() override {
        ++dataMoves;
        co_return dataResult;
    }
    QCoro::Task<std::optional<SelfUninstallPolicy::Refusal>> appRefusal() override { co_return refusal; }
    QCoro::Task<SelfUninstallAppMove> moveApp() override {
        ++appMoves;
        if (appGate) co_await appGate->wait();
        co_return refusal ? SelfUninstallAppMove::refused(*refusal) : appResult;
    }
    QCoro::Task<bool> putDataBack() override { co_return true; }

    SelfUninstallDataMove dataResult = SelfUninstallDataMove::moved;
    std::optional<SelfUninstallPolicy::Refusal> refusal;
    SelfUninstallAppMove appResult = SelfUninstallAppMove::moved();
    Gate* appGate = nullptr;
    int dataMoves = 0;
    int appMoves = 0;
};

// The outside world of the sheet, recorded. The quit closes the sheet at
// once, as the application's does before it waits for the window.
class FakeSheetServices final : public SelfUninstallView::SheetServices {
public:
    bool openLoginItems() override {
        ++loginItemsOpened;
        return opensLoginItems;
    }
    bool canOpenFullDiskAccessSettings() override { return hasFullDiskAccessSettings; }
    void openFullDiskAccessSettings() override { ++fullDiskAccessOpened; }
    std::filesystem::path runningBundle() override { return bundle; }
    std::optional<std::filesystem::path> originalOfTranslocated(const std::filesystem::path&) override {
        return original;
    }
    void revealInFileManager(const std::filesystem::path& path) override { revealed.push_back(path); }
    void quitClosingSheet(std::function<void()> closeSheet) override {
        ++quits;
        closeSheet();
    }

    // False: a desktop without Login Items settings.
    bool opensLoginItems = true;
    // True: a system with a Full Disk Access list; this desktop has none.
    bool hasFullDiskAccessSettings = false;
    int loginItemsOpened = 0;
    int fullDiskAccessOpened = 0;
    int quits = 0;
    std::filesystem::path bundle = "/Applications/Vantorel.app";
    std::optional<std::filesystem::path> original;
    std::vector<std::filesystem::path> revealed;
};

// A store and a self-uninstaller over fake parts and a fake mover, with the
// sheet's outside services recorded. Every gate is opened at the end, so no
// run is left suspended.
class SelfUninstallSheetTest : public StoreTest {
protected:
    void SetUp() override { store = makeStore(); }

    void TearDown() override {
        for (auto& gate : gates) gate->open();
    }

    Gate& gate() { return *gates.emplace_back(std::make_unique<Gate>()); }

    std::shared_ptr<FakePart> part(SelfUninstallPart which, bool staysOn = false, Gate* gate = nullptr) {
        auto made = std::make_shared<FakePart>(which, staysOn, gate);
        parts.push_back(made);
        return made;
    }

    // A self-uninstaller over the parts made so far, still reading.
    std::shared_ptr<SelfUninstaller> makeModel() {
        SelfUninstaller::PartControls controls(parts.begin(), parts.end());
        return std::make_shared<SelfUninstaller>(
            controls, mover, [this](bool running) { runningCalls.push_back(running); },
            [this]() -> QCoro::Task<std::vector<std::filesystem::path>> {
                ++copyLookups;
                co_return otherCopies;
            });
    }

    // What the store does before it presents the sheet: load, then hold.
    std::shared_ptr<SelfUninstaller> present() {
        auto model = makeModel();
        QCoro::waitFor(model->load());
        store->setSelfUninstall(model);
        return model;
    }

    std::unique_ptr<KestroStore> store;
    std::shared_ptr<FakeMover> mover = std::make_shared<FakeMover>();
    std::shared_ptr<FakeSheetServices> services = std::make_shared<FakeSheetServices>();
    std::vector<std::shared_ptr<FakePart>> parts;
    std::vector<std::filesystem::path> otherCopies;
    std::vector<bool> runningCalls;
    int copyLookups = 0;
    std::vector<std::unique_ptr<Gate>> gates;
};

}  // namespace vantorel::testing
