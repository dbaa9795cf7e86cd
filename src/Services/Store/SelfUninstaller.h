#pragma once

#include <QObject>

#include <qcoro/qcorotask.h>

namespace vantorel {

// The model behind the self-uninstall sheet. The store only prepares and
// holds it; what it reads, asks and removes belongs to the self-uninstall
// feature, which provides the live model.
class SelfUninstaller : public QObject {
    Q_OBJECT
public:
    explicit SelfUninstaller(QObject* parent = nullptr) : QObject(parent) {}

    // Reads which parts of the application are on and whether other copies
    // exist, and leaves the model ready to ask for confirmation.
    virtual QCoro::Task<> load() = 0;
};

}  // namespace vantorel
