/*
 * Backs one opening of the memory sheet with a model of its own. The default constructor asks a
 * process-wide factory for the environment, and an override object can swap that factory for a
 * while. From then on the model's change signal runs the flow: the app rows are copied into the
 * list model first, then one changed signal makes the sheet read the remaining properties again.
 */
#include "MemoryToolsSheetModel.h"

#include <QVariantMap>
#include <utility>

#include "Utilities/Localization.h"

namespace vantorel::memory {
namespace {

// Returned by reference so that an override can swap the stored factory in place.
MemoryToolsSheetModel::EnvironmentFactory& memorySheetEnvironmentFactory() {
    static MemoryToolsSheetModel::EnvironmentFactory factory = MemoryToolsModel::liveEnvironment;
    return factory;
}

}  // namespace

QVariant MemoryAppListModel::field(const QuittableApps::App& app, int role) const {
    switch (role) {
    case RowIdRole:
        return QString::number(app.pid);
    case TitleRole:
        return QString::fromStdString(app.shownName());
    case PidRole:
        return app.pid;
    // SizeBytesRole ends here too and gives an invalid QVariant.
    default:
        return {};
    }
}

MemoryToolsSheetModel::EnvironmentOverride::EnvironmentOverride(EnvironmentFactory factory)
    : previous_(std::exchange(memorySheetEnvironmentFactory(), std::move(factory))) {}

// Overrides must end in reverse order of their making, or an older factory comes back too early.
MemoryToolsSheetModel::EnvironmentOverride::~EnvironmentOverride() {
    memorySheetEnvironmentFactory() = std::move(previous_);
}

MemoryToolsSheetModel::MemoryToolsSheetModel(QObject* parent)
    : MemoryToolsSheetModel(memorySheetEnvironmentFactory()(), parent) {}

MemoryToolsSheetModel::MemoryToolsSheetModel(MemoryToolsModel::Environment environment, QObject* parent)
    : QObject(parent), apps_(this), model_(std::make_unique<MemoryToolsModel>(std::move(environment))) {
    // Connected before the refresh below, so a change signalled during it reaches the list.
    connect(model_.get(), &MemoryToolsModel::changed, this, &MemoryToolsSheetModel::follow);
    // The figures were read as the model was made; the list is read as the
    // sheet shows.
    model_->refresh();
}

MemoryToolsSheetModel::~MemoryToolsSheetModel() = default;

QVariantList MemoryToolsSheetModel::figures() const {
    QVariantList list;
    for (const auto& figure : model_->figures().figures())
        list.push_back(QVariantMap{{QStringLiteral("label"), QString::fromStdString(figure.label)},
                                   {QStringLiteral("value"), MemoryToolsModel::byteText(figure.bytes)}});
    return list;
}

QString MemoryToolsSheetModel::appsPlaceholder() const {
    if (!model_->apps().empty()) return {};
    return QString::fromStdString(model_->isReadingApps() ? localized("Looking for running apps\u2026")
                                                          : localized("No other apps are running."));
}

void MemoryToolsSheetModel::follow() {
    apps_.setRows(model_->apps());
    emit changed();
}

}  // namespace vantorel::memory
