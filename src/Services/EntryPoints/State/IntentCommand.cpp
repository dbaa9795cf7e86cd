#include "Services/EntryPoints/State/IntentCommand.h"

#include <QJsonArray>
#include <QJsonValue>

#include "Utilities/Formatting.h"
#include "Utilities/Localization.h"
#include "Utilities/StandardizedPath.h"

namespace vantorel::IntentCommand {

namespace fs = std::filesystem;

namespace {

QString text(const std::string& value) {
    return QString::fromStdString(value);
}

IntentReply refused(std::string text) {
    return {{std::move(text), std::nullopt}, usageStatus};
}

}  // namespace

bool isKnownIntent(std::string_view name) {
    for (const auto& shortcut : KestroAppShortcuts::appShortcuts())
        if (shortcut.intent == name) return true;
    return false;
}

AppChoice resolveApp(std::string_view argument, InstalledAppQuery& query, const fs::path& workingFolder) {
    const std::string written(argument);
    if (written.find('/') != std::string::npos) {
        const fs::path path = fs::path(written).is_absolute() ? fs::path(written) : workingFolder / written;
        auto found = query.entities(std::vector<std::string>{standardizedPath(path)});
        if (!found.empty()) return {std::move(found.front()), {}};
    }
    auto matches = query.entities(written);
    if (matches.size() == 1) return {std::move(matches.front()), {}};
    if (matches.empty()) return {std::nullopt, refused(formatLocalized("No installed app matches “%@”.", {written}))};
    std::string list = formatLocalized("Several apps match “%@”. Name one of them by its path:", {written});
    for (const auto& app : matches) list += "\n  " + app.name + "  " + app.id;
    return {std::nullopt, refused(std::move(list))};
}

QCoro::Task<IntentReply> run(IntentRouter& router, IntentInvocation invocation, bool reduceMotion, Date now) {
    if (invocation.intent == KestroAppShortcuts::scanForJunk) {
        const auto result = co_await ScanForJunkIntent::perform(router);
        co_return IntentReply{result.value, 0};
    }
    if (invocation.intent == KestroAppShortcuts::cleanSafeJunk) {
        const auto result = co_await CleanSafeJunkIntent::perform(router, reduceMotion, now);
        co_return IntentReply{result.value, 0};
    }
    if (invocation.intent == KestroAppShortcuts::uninstallApp && invocation.appID && invocation.appName) {
        const auto result = UninstallAppIntent::perform(router, *invocation.appID, *invocation.appName);
        co_return IntentReply{result.value, 0};
    }
    co_return unknownRequest();
}

IntentReply unknownRequest() {
    return refused(localized("Brisklet does not know that request."));
}

QJsonObject encode(const IntentInvocation& invocation) {
    QJsonObject message{{QStringLiteral("intent"), text(invocation.intent)}};
    if (invocation.appID) message.insert(QStringLiteral("appID"), text(*invocation.appID));
    if (invocation.appName) message.insert(QStringLiteral("appName"), text(*invocation.appName));
    return message;
}

std::optional<IntentInvocation> decodeInvocation(const QJsonObject& message) {
    const auto intent = message.value(QStringLiteral("intent"));
    if (!intent.isString() || !isKnownIntent(intent.toString().toStdString())) return std::nullopt;
    IntentInvocation invocation{intent.toString().toStdString(), std::nullopt, std::nullopt};
    if (invocation.intent != KestroAppShortcuts::uninstallApp) return invocation;
    // The app must be named by its standardized bundle path, as resolved.
    const auto appID = message.value(QStringLiteral("appID"));
    const auto appName = message.value(QStringLiteral("appName"));
    if (!appID.isString() || !appName.isString() || appName.toString().isEmpty()) return std::nullopt;
    const std::string path = appID.toString().toStdString();
    if (!isStandardizedAbsolutePath(path)) return std::nullopt;
    invocation.appID = path;
    invocation.appName = appName.toString().toStdString();
    return invocation;
}

QJsonObject encode(const IntentReply& reply) {
    QJsonObject message{{QStringLiteral("text"), text(reply.answer.text)},
                        {QStringLiteral("status"), reply.exitStatus}};
    if (reply.answer.bold)
        message.insert(QStringLiteral("bold"), QJsonArray{static_cast<qint64>(reply.answer.bold->first),
                                                          static_cast<qint64>(reply.answer.bold->second)});
    return message;
}

std::optional<IntentReply> decodeReply(const QJsonObject& message) {
    const auto replyText = message.value(QStringLiteral("text"));
    const auto status = message.value(QStringLiteral("status"));
    if (!replyText.isString() || !status.isDouble()) return std::nullopt;
    IntentReply reply{{replyText.toString().toStdString(), std::nullopt}, status.toInt()};
    const auto bold = message.value(QStringLiteral("bold")).toArray();
    if (bold.size() == 2) {
        const auto at = bold[0].toInteger(-1);
        const auto length = bold[1].toInteger(-1);
        // A range outside the text is dropped, never trusted.
        if (at >= 0 && length > 0 && static_cast<std::size_t>(at + length) <= reply.answer.text.size())
            reply.answer.bold = {{static_cast<std::size_t>(at), static_cast<std::size_t>(length)}};
    }
    return reply;
}

}  // namespace vantorel::IntentCommand
