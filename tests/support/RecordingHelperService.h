#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Services/HelperClient/HelperServiceManager.h"

namespace vantorel {

// A service manager for tests: it answers whichever of the four statuses
// the test sets, records every call in order ("register", "unregister",
// "openApprovalPrompt"), and changes its status as the test tells it to
// when it is turned on or off.
class RecordingHelperService final : public HelperServiceManager {
public:
    explicit RecordingHelperService(HelperServiceStatus current = HelperServiceStatus::notRegistered)
        : current_(current) {}

    HelperServiceStatus status() override {
        std::lock_guard guard(lock_);
        ++statusReads_;
        return current_;
    }
    std::optional<std::string> registerService() override {
        std::lock_guard guard(lock_);
        calls_.push_back("register");
        if (afterRegistering_) current_ = *afterRegistering_;
        return registerError_;
    }
    std::optional<std::string> unregisterService() override {
        std::lock_guard guard(lock_);
        calls_.push_back("unregister");
        if (!unregisterError_) current_ = HelperServiceStatus::notRegistered;
        return unregisterError_;
    }
    void openApprovalPrompt() override {
        std::lock_guard guard(lock_);
        calls_.push_back("openApprovalPrompt");
    }

    void setStatus(HelperServiceStatus status) {
        std::lock_guard guard(lock_);
        current_ = status;
    }
    // The status a registration leaves; none leaves it as it was.
    void setAfterRegistering(std::optional<HelperServiceStatus> status) {
        std::lock_guard guard(lock_);
        afterRegistering_ = status;
    }
    void setRegisterError(std::optional<std::string> error) {
        std::lock_guard guard(lock_);
        registerError_ = std::move(error);
    }
    void setUnregisterError(std::optional<std::string> error) {
        std::lock_guard guard(lock_);
        unregisterError_ = std::move(error);
    }
    std::vector<std::string> calls() const {
        std::lock_guard guard(lock_);
        return calls_;
    }
    int statusReads() const {
        std::lock_guard guard(lock_);
        return statusReads_;
    }

private:
    mutable std::mutex lock_;
    HelperServiceStatus current_;
    std::optional<HelperServiceStatus> afterRegistering_;
    std::optional<std::string> registerError_;
    std::optional<std::string> unregisterError_;
    std::vector<std::string> calls_;
    int statusReads_ = 0;
};

}  // namespace vantorel
