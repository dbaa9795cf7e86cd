/*
 * Hands out the process's one guide panel under a lock that covers only copying or replacing the
 * pointer; calls on the panel itself run outside it, and a replaced panel lives on until its last
 * holder lets go.
 */
#include "Services/SystemModels/State/SettingsGuidePanel.h"

#include <mutex>

namespace vantorel {
namespace {

class QuietGuidePanel final : public SettingsGuidePanel {
public:
    void show(Guide, std::function<void()> onCancel) override { onCancel_ = std::move(onCancel); }
    void hide() override { onCancel_ = nullptr; }

private:
    std::function<void()> onCancel_;
};

std::mutex panelLock;
std::shared_ptr<SettingsGuidePanel>& sharedPanel() {
    static std::shared_ptr<SettingsGuidePanel> panel = std::make_shared<QuietGuidePanel>();
    return panel;
}

}  // namespace

std::shared_ptr<SettingsGuidePanel> SettingsGuidePanel::shared() {
    std::lock_guard lock(panelLock);
    return sharedPanel();
}

void SettingsGuidePanel::setShared(std::shared_ptr<SettingsGuidePanel> panel) {
    std::lock_guard lock(panelLock);
    // Null brings back a new quiet panel, so shared() never returns null.
    sharedPanel() = panel ? std::move(panel) : std::make_shared<QuietGuidePanel>();
}

}  // namespace vantorel
