#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>

#include "Services/Memory/State/MemoryToolsModel.h"
#include "Services/Store/RowListModel.h"

namespace vantorel {

template <>
inline std::string rowID<QuittableApps::App>(const QuittableApps::App& app) {
    return std::to_string(app.pid);
}

namespace memory {

// The running apps the memory sheet lists, one row per process.
class MemoryAppListModel : public RowListModel<QuittableApps::App> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the memory sheet's model")
public:
    enum Role {
        RowIdRole = StoreListModel::RowIdRole,
        TitleRole = StoreListModel::TitleRole,
        SizeBytesRole = StoreListModel::SizeBytesRole,
        PidRole
    };
    Q_ENUM(Role)
    using RowListModel::RowListModel;

protected:
    QVariant field(const QuittableApps::App& app, int role) const override;
};

// One opening of the memory sheet: it makes its own MemoryToolsModel and
// drops it with itself, so every opening starts with fresh figures, an
// empty list that fills when the session has answered, and no message.
class MemoryToolsSheetModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // {label, value} per figure: "Physical memory" always, the others
    // while the kernel's table can be read.
    Q_PROPERTY(QVariantList figures READ figures NOTIFY changed)
    Q_PROPERTY(vantorel::memory::MemoryAppListModel* apps READ apps CONSTANT)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(bool hasMessage READ hasMessage NOTIFY changed)
    Q_PROPERTY(bool hasPendingQuit READ hasPendingQuit NOTIFY changed)
    Q_PROPERTY(QString pendingQuitName READ pendingQuitName NOTIFY changed)
    // What the app list's box says while it lists nothing; empty otherwise.
    Q_PROPERTY(QString appsPlaceholder READ appsPlaceholder NOTIFY changed)

public:
    using EnvironmentFactory = std::function<MemoryToolsModel::Environment()>;
    // Replaces what sheets made from now on read of the system, until the
    // returned object goes; for tests that show the sheet in a window.
    class EnvironmentOverride {
    public:
        explicit EnvironmentOverride(EnvironmentFactory factory);
        ~EnvironmentOverride();
        EnvironmentOverride(const EnvironmentOverride&) = delete;
        EnvironmentOverride& operator=(const EnvironmentOverride&) = delete;

    private:
        EnvironmentFactory previous_;
    };

    explicit MemoryToolsSheetModel(QObject* parent = nullptr);
    MemoryToolsSheetModel(MemoryToolsModel::Environment environment, QObject* parent = nullptr);
    ~MemoryToolsSheetModel() override;

    MemoryToolsModel& model() { return *model_; }
    QVariantList figures() const;
    MemoryAppListModel* apps() { return &apps_; }
    QString message() const { return model_->messageText(); }
    bool hasMessage() const { return model_->hasMessage(); }
    bool hasPendingQuit() const { return model_->hasPendingQuit(); }
    QString pendingQuitName() const { return model_->pendingQuitName(); }
    QString appsPlaceholder() const;

    Q_INVOKABLE void refresh() { model_->refresh(); }
    Q_INVOKABLE void askToQuit(int pid) { model_->askToQuit(pid); }
    Q_INVOKABLE void cancelQuit() { model_->cancelQuit(); }
    Q_INVOKABLE void confirmQuit() { model_->confirmQuit(); }
    Q_INVOKABLE void clearCache() { model_->clearCache(); }

signals:
    void changed();

private:
    void follow();

    MemoryAppListModel apps_;
    std::unique_ptr<MemoryToolsModel> model_;
};

}  // namespace memory
}  // namespace vantorel
