/*
 * Turns a command-line request into an action and its result into text fit for a terminal. An app
 * argument is resolved to one listed app or to a refusal; the invocation can cross a socket as
 * JSON and is checked again when decoded, then run performs the matching intent. The reply goes
 * back the same way, its bold range checked against the decoded text. Printing strips control
 * sequences from the text before adding the caller's own markers. Apart from the query and router
 * passed in, no state is kept between calls.
 */
#include "Services/EntryPoints/State/IntentCommand.h"

#include <QJsonArray>
#include <QJsonValue>

#include "Utilities/Formatting.h"
#include "Utilities/Localization.h"
#include "Utilities/StandardizedPath.h"
#include "Utilities/TextFiles.h"

namespace vantorel::IntentCommand {

namespace fs = std::filesystem;

namespace {

QString text(const std::string& value) {
    return QString::fromStdString(value);
}

// The usage status, 2, sets a request that could not be understood apart from the replies further
// down that end with 1.
IntentReply refused(std::string text) {
    return {{std::move(text), std::nullopt}, usageStatus};
}

constexpr std::string_view terminalReplacementCharacter = "\xEF\xBF\xBD";

bool terminalIsContinuationByte(char byte) {
    return (static_cast<unsigned char>(byte) & 0xc0) == 0x80;
}

// The bounds check is part of the test, so the skipping loops below stop at the end of the text
// without one of their own.
bool terminalByteIn(std::string_view text, std::size_t at, unsigned char low, unsigned char high) {
    return at < text.size() && static_cast<unsigned char>(text[at]) >= low &&
           static_cast<unsigned char>(text[at]) <= high;
}

// Past the parameters, intermediates and final byte of a control sequence
// (what follows ESC [).
std::size_t terminalSkipControlSequence(std::string_view text, std::size_t at) {
    while (terminalByteIn(text, at, 0x20, 0x3f)) ++at;
    // For "31mHi" the loop passes "31", this takes "m", and "Hi" is left to print. A byte outside
    // the range, such as a line feed, ends a broken sequence and is left for the caller to handle.
    if (terminalByteIn(text, at, 0x40, 0x7e)) ++at;
    return at;
}

// Past a control string (what follows ESC ], ESC P and the like) and its
// terminator: BEL, ESC \ or U+009C. One left open runs to the end, as a
// terminal would swallow it.
std::size_t terminalSkipControlString(std::string_view text, std::size_t at) {
    for (; at < text.size(); ++at) {
        if (text[at] == '\a') return at + 1;
        if (text[at] == '\x1b' && at + 1 < text.size() && text[at + 1] == '\\') return at + 2;
        // At the last byte substr yields one character, which cannot equal the two-byte
        // terminator, so nothing is read past the end.
        if (text.substr(at, 2) == "\xC2\x9C") return at + 2;
    }
    return at;
}

// Past what follows an ESC at `at`: a control sequence, a control string, or
// intermediates and one final character.
std::size_t terminalSkipEscape(std::string_view text, std::size_t at) {
    // An ESC as the last byte carries nothing; the caller has already stepped over it.
    if (at >= text.size()) return at;
    switch (text[at]) {
    case '[':
        return terminalSkipControlSequence(text, at + 1);
    case ']':
    case 'P':
    case 'X':
    case '^':
    case '_':
        return terminalSkipControlString(text, at + 1);
    default:
        while (terminalByteIn(text, at, 0x20, 0x2f)) ++at;
        // ESC ( B passes "(" as an intermediate and "B" as the final character. If another ESC
        // follows instead, nothing is taken and the caller starts afresh on it.
        if (terminalByteIn(text, at, 0x30, 0x7e)) ++at;
        return at;
    }
}

// Past what follows the C1 control `control` (its second UTF-8 byte).
std::size_t terminalSkipC1(std::string_view text, std::size_t at, unsigned char control) {
    switch (control) {
    case 0x9b:
        return terminalSkipControlSequence(text, at);
    case 0x90:
    case 0x98:
    case 0x9d:
    case 0x9e:
    case 0x9f:
        return terminalSkipControlString(text, at);
    // The remaining C1 controls carry no text, so dropping their two bytes is enough.
    default:
        return at;
    }
}

}  // namespace

bool isKnownIntent(std::string_view name) {
    for (const auto& shortcut : KestroAppShortcuts::appShortcuts())
        if (shortcut.intent == name) return true;
    return false;
}

AppChoice resolveApp(std::string_view argument, InstalledAppQuery& query, const fs::path& workingFolder) {
    const std::string written(argument);
    // Only an argument with a slash is tried as a path. When no listed app has that path, the same
    // argument still goes through the text search below.
    if (written.find('/') != std::string::npos) {
        const fs::path path = fs::path(written).is_absolute() ? fs::path(written) : workingFolder / written;
        // The explicit vector selects the lookup by identifier; a plain string would search names.
        // Identifiers are standardized paths, so the argument must be brought to that form to
        // compare equal.
        auto found = query.entities(std::vector<std::string>{standardizedPath(path)});
        if (!found.empty()) return {std::move(found.front()), {}};
    }
    auto matches = query.entities(written);
    // An exact name gets no preference: with "Note" and "Notebook" installed, "note" matches both
    // and is refused with the list of paths.
    if (matches.size() == 1) return {std::move(matches.front()), {}};
    if (matches.empty()) return {std::nullopt, refused(formatLocalized("No installed app matches “%@”.", {written}))};
    std::string list = formatLocalized("Several apps match “%@”. Name one of them by its path:", {written});
    for (const auto& app : matches) list += "\n  " + app.name + "  " + app.id;
    return {std::nullopt, refused(std::move(list))};
}

// The invocation is taken by value because the coroutine may suspend while using it; the router is
// a reference and must outlive the task. Whatever an action answers, the status is 0. An uninstall
// without both identifier and name falls through to the unknown request.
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
    // Absent values are left out rather than sent empty, so the decoder can tell them apart by
    // type.
    if (invocation.appID) message.insert(QStringLiteral("appID"), text(*invocation.appID));
    if (invocation.appName) message.insert(QStringLiteral("appName"), text(*invocation.appName));
    return message;
}

std::optional<IntentInvocation> decodeInvocation(const QJsonObject& message) {
    const auto intent = message.value(QStringLiteral("intent"));
    // A missing key yields an undefined value, which is not a string, so it is rejected here like
    // a wrong type or an unknown name.
    if (!intent.isString() || !isKnownIntent(intent.toString().toStdString())) return std::nullopt;
    IntentInvocation invocation{intent.toString().toStdString(), std::nullopt, std::nullopt};
    // For the other intents, app fields in the message are ignored and do not reach the
    // invocation.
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
    // The range travels as [start, length], counted in bytes of the UTF-8 text and not in
    // QString's UTF-16 units.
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
    // A missing or mistyped value becomes an empty array, so the reply is kept without bold.
    const auto bold = message.value(QStringLiteral("bold")).toArray();
    if (bold.size() == 2) {
        // A value that is not an integer becomes -1 and fails the range test. For a text of 10
        // bytes, start 8 with length 2 is kept, while length 3 exceeds the 2 bytes left and is
        // dropped.
        const qint64 at = bold[0].toInteger(-1);
        const qint64 length = bold[1].toInteger(-1);
        const auto size = static_cast<qint64>(reply.answer.text.size());
        // A range outside the text is dropped, never trusted; the sender
        // chooses both numbers, so their sum is never formed.
        if (at >= 0 && length > 0 && at <= size && length <= size - at)
            reply.answer.bold = {{static_cast<std::size_t>(at), static_cast<std::size_t>(length)}};
    }
    return reply;
}

IntentReply vanishedReply() {
    return {{localized("Brisklet stopped before it answered."), std::nullopt}, 1};
}

IntentReply unreadableReply() {
    return {{localized("Brisklet's answer could not be read."), std::nullopt}, 1};
}

IntentReply oversizedReply(std::int64_t limitBytes) {
    return {{formatLocalized("Brisklet's answer was longer than %@, so it was not read.", {formatBytes(limitBytes)}),
             std::nullopt},
            1};
}

std::string terminalText(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte == 0x1b) {
            at = terminalSkipEscape(text, at + 1);
            continue;
        }
        // U+0080 to U+009F: a terminal may read U+009B as ESC [, U+009D as
        // ESC ] and so on.
        if (byte == 0xc2 && at + 1 < text.size() && static_cast<unsigned char>(text[at + 1]) < 0xa0 &&
            terminalIsContinuationByte(text[at + 1])) {
            at = terminalSkipC1(text, at + 2, static_cast<unsigned char>(text[at + 1]));
            continue;
        }
        if (byte < 0x20 || byte == 0x7f) {
            // Carriage return and backspace are dropped too, so text cannot overwrite what is
            // already on its line.
            if (byte == '\n' || byte == '\t') shown += text[at];
            ++at;
            continue;
        }
        const std::size_t length = utf8SequenceLength(text.substr(at));
        // Moving on by one byte picks up the next valid character right after a bad one. A bare
        // 0x9B ends up here and prints as U+FFFD.
        if (length == 0) {
            shown += terminalReplacementCharacter;
            ++at;
            continue;
        }
        shown.append(text.substr(at, length));
        at += length;
    }
    return shown;
}

std::string printableAnswer(const StyledAnswer& answer, std::string_view open, std::string_view close) {
    const std::string_view text = answer.text;
    // Without a range or markers the text is cleaned in one piece.
    if (!answer.bold || (open.empty() && close.empty())) return terminalText(text);
    const auto [at, length] = *answer.bold;
    // The start is tested first, so the unsigned subtraction cannot wrap.
    if (at > text.size() || length > text.size() - at) return terminalText(text);
    // Each part is cleaned on its own, so the markers stay where the range
    // says even when characters before it are left out.
    return terminalText(text.substr(0, at)) + std::string(open) + terminalText(text.substr(at, length)) +
           std::string(close) + terminalText(text.substr(at + length));
}

}  // namespace vantorel::IntentCommand
