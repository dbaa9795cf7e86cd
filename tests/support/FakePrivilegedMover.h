#pragma once

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "Platform/Trash.h"
#include "Services/HelperClient/PrivilegedMove.h"

namespace vantorel {

// A stand-in for the privileged helper in tests: it records every request
// and answers with the test's function, by default by really moving each
// item to the Trash as the helper would (its error number reported when a
// move fails).
class FakePrivilegedMover {
public:
    using Answer = std::function<PrivilegedMoveResult(const std::vector<std::filesystem::path>&)>;

    FakePrivilegedMover() : state_(std::make_shared<State>()) { state_->answer = movingToTrash; }
    explicit FakePrivilegedMover(Answer answer) : state_(std::make_shared<State>()) {
        state_->answer = std::move(answer);
    }

    // The mover to hand to the deleter; it stays valid after the fake goes.
    PrivilegedUninstall::Mover mover() const {
        return [state = state_](const std::vector<std::filesystem::path>& urls) {
            {
                std::lock_guard guard(state->lock);
                state->requests.push_back(urls);
            }
            return state->answer(urls);
        };
    }

    // Every request so far, oldest first.
    std::vector<std::vector<std::filesystem::path>> requests() const {
        std::lock_guard guard(state_->lock);
        return state_->requests;
    }

    static PrivilegedMoveResult movingToTrash(const std::vector<std::filesystem::path>& urls) {
        PrivilegedMoveResult result;
        for (const auto& url : urls) {
            const auto outcome = Trash::moveToTrash(url);
            if (outcome.moved()) {
                result.moved.push_back(url);
            } else {
                result.failed.push_back(url);
                result.failureCodes[url] = outcome.error->code;
            }
        }
        return result;
    }

private:
    struct State {
        std::mutex lock;
        Answer answer;
        std::vector<std::vector<std::filesystem::path>> requests;
    };
    std::shared_ptr<State> state_;
};

}  // namespace vantorel
