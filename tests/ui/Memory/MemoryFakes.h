#pragma once

#include <atomic>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Services/Memory/State/MemoryToolsModel.h"
#include <QTemporaryDir>
#include <set>

namespace vantorel::testing {

// A desktop session for the memory sheet: a process table of apps that own
// the application interface, a kernel memory table, and exits the test
// reports itself, all in a temporary folder. The environment's functions
// share the desktop, so a list read still running on its worker thread
// keeps what it reads alive after the test is done with it.
class FakeMemoryDesktop {
public:
    struct State {
        QTemporaryDir folder;
        std::mutex lock;
        std::vector<ProcessTable::Entry> processes;
        std::set<std::int32_t> owners;
        std::optional<std::int32_t> fileManager;
        std::int32_t self = 1;
        std::atomic<int> figureReads = 0;
        std::atomic<int> listReads = 0;
        std::atomic<bool> deliverQuit = true;
        std::vector<std::int32_t> quitRequests;
        std::map<std::int32_t, std::function<void()>> exits;
        int clears = 0;
    };

    FakeMemoryDesktop() : state_(std::make_shared<State>()) {
        setTable("MemTotal:       16384 kB\nMemFree:         2048 kB\nZswap:            512 kB\n");
    }

    State& state() { return *state_; }
    std::filesystem::path table() const {
        return std::filesystem::path(state_->folder.path().toStdString()) / "meminfo";
    }
    void setTable(const std::string& text) { std::ofstream(table(), std::ios::binary | std::ios::trunc) << text; }
    void removeTable() { std::filesystem::remove(table()); }

    // An app of the session; without a name its process tells none.
    void app(std::int32_t pid, std::optional<std::string> name) {
        const auto folder = std::filesystem::path(state_->folder.path().toStdString()) / "proc" / std::to_string(pid);
        std::filesystem::create_directories(folder);
        if (name) std::ofstream(folder / "comm", std::ios::binary) << *name << "\n";
        std::lock_guard guard(state_->lock);
        state_->processes.push_back({pid, folder});
        state_->owners.insert(pid);
    }
    void exit(std::int32_t pid) {
        {
            std::lock_guard guard(state_->lock);
            std::erase_if(state_->processes, [&](const ProcessTable::Entry& entry) { return entry.pid == pid; });
        }
        state_->exits.at(pid)();
    }

    MemoryToolsModel::Environment environment() const {
        MemoryToolsModel::Environment environment;
        environment.readFigures = [state = state_, table = table()] {
            ++state->figureReads;
            return MemoryFigures::read(table);
        };
        environment.userProcesses = [state = state_] {
            ++state->listReads;
            std::lock_guard guard(state->lock);
            return state->processes;
        };
        environment.session = [state = state_] {
            std::lock_guard guard(state->lock);
            return QuittableApps::Session{state->owners, state->fileManager, state->self};
        };
        environment.requestQuit = [state = state_](std::int32_t pid) {
            std::lock_guard guard(state->lock);
            state->quitRequests.push_back(pid);
            return state->deliverQuit.load();
        };
        environment.watchExit = [state = state_](std::int32_t pid, std::function<void()> exited) {
            state->exits[pid] = std::move(exited);
            return std::make_unique<QObject>();
        };
        environment.clearCaches = [state = state_] { ++state->clears; };
        return environment;
    }

private:
    std::shared_ptr<State> state_;
};

}  // namespace vantorel::testing
