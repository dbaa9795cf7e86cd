/*
 * Connects the launcher actions to the intent router and holds the table that describes them to
 * the desktop. The two junk actions wait for the router's outcome and render it twice, as plain
 * dialog and as styled text, while the uninstall action starts its flow and returns an empty
 * answer. The keyword text is derived from the same table, so a changed phrase changes both.
 */
#include "Services/EntryPoints/State/ShortcutsActions.h"

#include <algorithm>
#include <set>

#include <QString>

namespace vantorel {

QCoro::Task<IntentResult> CleanSafeJunkIntent::perform(IntentRouter& router, bool reduceMotion, Date now) {
    const auto outcome = co_await router.cleanSafeJunk(reduceMotion, now);
    co_return IntentResult{outcome.dialog(), outcome.styledAnswer()};
}

QCoro::Task<IntentResult> ScanForJunkIntent::perform(IntentRouter& router) {
    const auto outcome = co_await router.scanMac();
    co_return IntentResult{outcome.dialog(), outcome.styledAnswer()};
}

// The strings move into the router's by-value parameters, which the coroutine's frame owns, so the
// flow needs nothing of this call once it has returned. The router itself must stay alive until
// the flow ends.
IntentResult UninstallAppIntent::perform(IntentRouter& router, std::string appID, std::string name) {
    // Not awaited: the flow outlives the action.
    router.showUninstaller(std::move(appID), std::move(name));
    return {};
}

const std::vector<AppShortcut>& KestroAppShortcuts::appShortcuts() {
    // Built on the first call and kept for the rest of the program, so references to it stay
    // valid.
    static const std::vector<AppShortcut> shortcuts{
        {scanForJunk,
         ScanForJunkIntent::title,
         "magnifyingglass",
         "system-search",
         {"Scan for junk with %app", "Find junk with %app", "Free up space with %app", "Clean up my computer with %app",
          "How much can %app free", "How much space can %app free up", "Check my storage with %app",
          "Scan my computer with %app", "%app scan"}},
        {cleanSafeJunk,
         CleanSafeJunkIntent::title,
         "trash.fill",
         "user-trash-full",
         {"Clean junk with %app", "Clean safe junk with %app", "Clear junk with %app", "Clear caches with %app",
          "Delete junk with %app", "%app clean"}},
        {uninstallApp,
         UninstallAppIntent::title,
         "trash",
         "user-trash",
         {"Uninstall %target with %app", "Remove %target with %app", "Uninstall an app with %app",
          "Remove an app with %app", "Delete an app with %app", "Get rid of an app with %app"}},
    };
    return shortcuts;
}

std::string KestroAppShortcuts::desktopKeywords() {
    std::string keywords;
    std::set<QString> seen;
    for (const auto& shortcut : appShortcuts()) {
        for (const auto phrase : shortcut.phrases) {
            QString keyword = QString::fromUtf8(phrase.data(), static_cast<qsizetype>(phrase.size()));
            keyword.replace(QLatin1String("%app"), QLatin1String("Brisklet"));
            keyword.replace(QLatin1String("%target"), QLatin1String("an app"));
            keyword = keyword.toLower();
            // Duplicates are judged after substitution and lower-casing: "Remove %target with
            // %app" and "Remove an app with %app" end up as the same keyword, and the second is
            // dropped. The set only detects repeats; the output keeps table order.
            if (!seen.insert(keyword).second) continue;
            keywords += keyword.toStdString() + ';';
        }
    }
    return keywords;
}

void KestroAppShortcuts::refreshAppList() {}

}  // namespace vantorel
