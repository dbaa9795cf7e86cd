#pragma once

#include "Utilities/FinderReveal.h"

namespace vantorel {

// Carries the engine's reveal and copy actions to the desktop: the file
// manager shows the item selected, or, when no file manager answers, its
// enclosing folder opens; copies go to the clipboard as plain text.
class DesktopBridge final : public FinderReveal::Desktop {
public:
    void reveal(const std::filesystem::path& url) override;
    void setClipboardText(const std::string& text) override;

    // Makes a bridge the engine's desktop; called once at start-up.
    static void install();
};

}  // namespace vantorel
