#pragma once

#include <optional>
#include <vector>

#include "Services/Notifications/State/NotificationCenter.h"

namespace vantorel::fixtures {

// A notification server in memory: it keeps every notice posted, answers
// with the capabilities it is given (none: no server), and lets the test
// answer a notice as the user would.
class RecordingNotificationTransport final : public NotificationTransport {
public:
    std::optional<QStringList> serverCapabilities = QStringList{QStringLiteral("actions"), QStringLiteral("body")};
    std::vector<Notice> posted;
    std::vector<uint> closedIds;

    QCoro::Task<std::optional<QStringList>> capabilities() override {
        // A copy: a member named in co_return would be moved from.
        std::optional<QStringList> answer = serverCapabilities;
        co_return answer;
    }
    QCoro::Task<std::optional<uint>> post(Notice notice) override {
        if (!serverCapabilities) co_return std::nullopt;
        posted.push_back(std::move(notice));
        co_return static_cast<uint>(posted.size());
    }
    void close(uint id) override { closedIds.push_back(id); }

    // The user chose `actionKey` on the notice with server id `id`.
    void answer(uint id, const QString& actionKey) { emit actionInvoked(id, actionKey); }
    void dismiss(uint id) { emit closed(id); }
};

}  // namespace vantorel::fixtures
