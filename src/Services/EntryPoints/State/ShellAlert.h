#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vantorel {

// One alert the shell shows for a request from outside the window: its
// title, its detail and its buttons, the first being the default.
struct AlertRequest {
    std::string title;
    std::string detail;
    std::vector<std::string> buttons;

    bool operator==(const AlertRequest&) const = default;
};

// Brings the application forward, shows the alert and later answers with the
// index of the button chosen (-1 when it was closed another way). Main thread.
using AlertPresenter = std::function<void(AlertRequest, std::function<void(int button)> answered)>;

}  // namespace vantorel
