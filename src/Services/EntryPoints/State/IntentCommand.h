#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QJsonObject>

#include <qcoro/qcorotask.h>

#include "Platform/Clock.h"
#include "Services/EntryPoints/State/InstalledAppEntity.h"
#include "Services/EntryPoints/State/ShortcutsActions.h"

// The actions as the command line runs them: `Vantorel --intent NAME
// [--app APP]`, in the running instance (handed over its local socket) or in
// a fresh one. The answer is the action's dialog text and an exit status.
namespace vantorel {

struct IntentInvocation {
    std::string intent;
    // The resolved app of "uninstall-app": its identifier and name.
    std::optional<std::string> appID;
    std::optional<std::string> appName;

    bool operator==(const IntentInvocation&) const = default;
};

struct IntentReply {
    StyledAnswer answer;
    int exitStatus = 0;

    bool operator==(const IntentReply&) const = default;
};

namespace IntentCommand {

inline constexpr int usageStatus = 2;

bool isKnownIntent(std::string_view name);

// What `--app` names: an app's identifier (its bundle path, also written
// relative to `workingFolder`), else the one app whose name or bundle
// identifier holds the text. None found or several: the reply to print, with
// the usage status.
struct AppChoice {
    std::optional<InstalledAppEntity> app;
    IntentReply refusal;
};
AppChoice resolveApp(std::string_view argument, InstalledAppQuery& query, const std::filesystem::path& workingFolder);

// The reply to a request that names no action this application offers.
IntentReply unknownRequest();

QCoro::Task<IntentReply> run(IntentRouter& router, IntentInvocation invocation, bool reduceMotion, Date now);

// The forms that travel over the instance's socket. A message that is not
// a known intent with well-formed values decodes to none; a reply's bold
// range that does not lie inside its text is dropped.
QJsonObject encode(const IntentInvocation& invocation);
std::optional<IntentInvocation> decodeInvocation(const QJsonObject& message);
QJsonObject encode(const IntentReply& reply);
std::optional<IntentReply> decodeReply(const QJsonObject& message);

// The replies a start prints when the running instance's answer cannot be
// read: it went away first, sent no reply, or sent more than a reply can be.
IntentReply vanishedReply();
IntentReply unreadableReply();
IntentReply oversizedReply(std::int64_t limitBytes);

// Text from another process made safe for a terminal: escape sequences
// (ESC or a C1 introducer with what they carry) and every other control
// character except line feed and tab are left out, and a byte that is not
// UTF-8 is shown as U+FFFD.
std::string terminalText(std::string_view text);
// The answer as a terminal shows it: terminal-safe, its bold range (when it
// lies in the text) between `open` and `close`.
std::string printableAnswer(const StyledAnswer& answer, std::string_view open = {}, std::string_view close = {});

}  // namespace IntentCommand
}  // namespace vantorel
