#pragma once

#include <memory>
#include <stop_token>

namespace vantorel {

// The handle of a flow the store started: the flow owns its cancellation
// and checks it after every wait, so cancelling wakes it at its next step.
class FlowTask {
public:
    std::stop_token stopToken() const { return stop_.get_token(); }
    void cancel() { stop_.request_stop(); }
    bool isCancelled() const { return stop_.stop_requested(); }

private:
    std::stop_source stop_;
};

using FlowTaskHandle = std::shared_ptr<FlowTask>;

}  // namespace vantorel
