#pragma once

#include <QString>
#include <QtQml/qqmlregistration.h>
#include <string>
#include <vector>

#include "Views/LargeFiles/KeyedListModel.h"

namespace vantorel::Uninstaller {

// One line of the command-line tools list: a kind's header or a tool.
struct CommandLineToolRow {
    std::string key;  // the tool's id, or "header:script" / "header:managed"
    QString kind;     // "header" or "tool"
    QString title;
    QString detail;
    QString symbol;
    QString sizeText;
    int topMargin = 0;  // headers: the space above
    bool runsInBackground = false;
    bool isSelected = false;

    bool operator==(const CommandLineToolRow&) const = default;
};

// The rows of the command-line tools section, keyed by tool: a new scan
// inserts and removes rows around the ones that stay, and a tick changes
// its one row.
class CommandLineToolListModel : public LargeFiles::KeyedListModel<CommandLineToolRow> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the command-line tools view model")

public:
    enum Role {
        RowIDRole = Qt::UserRole + 1,
        KindRole,
        TitleRole,
        DetailRole,
        SymbolRole,
        SizeTextRole,
        TopMarginRole,
        RunsInBackgroundRole,
        IsSelectedRole,
    };
    Q_ENUM(Role)

    explicit CommandLineToolListModel(QObject* parent = nullptr) : KeyedListModel(parent) {}

    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
};

}  // namespace vantorel::Uninstaller
