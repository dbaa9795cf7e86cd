#pragma once

#include <QAbstractListModel>

#include "AppListDiff.h"

namespace vantorel::Uninstaller {

// A list model whose rows move by the keyed diff: it hands the diff its own
// row signals.
class AppListDiffModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

protected:
    AppListDiffSignals diffSignals() {
        return {[this](int first, int last) { beginRemoveRows({}, first, last); },
                [this] { endRemoveRows(); },
                [this](int first, int last) { beginInsertRows({}, first, last); },
                [this] { endInsertRows(); },
                [this] { beginResetModel(); },
                [this] { endResetModel(); },
                [this](int row) { emit dataChanged(index(row), index(row)); }};
    }
};

}  // namespace vantorel::Uninstaller
