#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QObject>

#include <qcoro/qcorotask.h>

#include "Services/Apps/AppFolders.h"
#include "Services/EntryPoints/State/ExternalUninstallRequest.h"
#include "Services/EntryPoints/State/ShellAlert.h"
#include "Services/ShellServices/ShellServices.h"

namespace vantorel {

// Turns each list of apps handed in from outside the window into exactly
// one answer: the uninstaller on one app, an offer to add the app's folder,
// or an alert saying why nothing can be done. The decision runs off the main
// thread; only the newest request's answer is shown, and an alert already
// open stays. Main thread.
class ExternalUninstallRequests final : public QObject, public ExternalUninstallHandler {
    Q_OBJECT

public:
    struct Parts {
        // The current user's home, drives and added folders.
        std::function<AppFolders::Places()> places;
        std::set<std::string> kestroBundleIDs;
        ExternalUninstallRequest::InfoReader readInfo;
        // Opens the uninstaller on the app (or shows why it cannot).
        std::function<QCoro::Task<>(std::string appID, std::string name)> showUninstaller;
        // Adds an application folder; the refusal to show when it was not added.
        std::function<QCoro::Task<std::optional<ExternalUninstallRequest::Refusal>>(std::filesystem::path)> addFolder;
        AlertPresenter alerts;
    };

    explicit ExternalUninstallRequests(Parts parts, QObject* parent = nullptr);

    // Returns at once; the answer comes later.
    void handle(const std::vector<std::filesystem::path>& applications) override;
    // An informational alert with one "OK" button.
    void showRefusal(const std::string& title, const std::string& detail);

    int latestRequest() const { return latestRequest_; }

private:
    struct Decision {
        ExternalUninstallRequest::Outcome outcome;
        bool canAddFolder = false;
    };
    // What the decision reads, off the main thread.
    struct Reading {
        std::function<AppFolders::Places()> places;
        std::set<std::string> kestroBundleIDs;
        ExternalUninstallRequest::InfoReader readInfo;
    };
    static Decision decide(const Reading& reading, const std::vector<std::filesystem::path>& applications);
    QCoro::Task<> answer(int request, std::vector<std::filesystem::path> applications);
    void show(const Decision& decision, const std::vector<std::filesystem::path>& applications);
    void offerToAddFolder(const std::string& folder, const ExternalUninstallRequest::Refusal& refusal,
                          std::vector<std::filesystem::path> applications);
    QCoro::Task<> addFolderAndRetry(std::string folder, std::vector<std::filesystem::path> applications);

    Parts parts_;
    int latestRequest_ = 0;
};

}  // namespace vantorel
