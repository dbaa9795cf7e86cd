#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace vantorel {

// Whether a row of the overview's cards stands out because the storage
// analyzer points at or has chosen its segment.
enum class OverviewLinkedRowState { normal, emphasized };

// The overview page's link between its storage segments and the rows of its
// cards: the segment under the pointer and the segment chosen by a click.
// The pointer's segment wins while there is one. One instance per page.
class StorageSegmentSelection : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString highlightedID READ highlightedID WRITE setHighlightedID NOTIFY changed)
    Q_PROPERTY(QString selectedStorageID READ selectedStorageID NOTIFY changed)

public:
    explicit StorageSegmentSelection(QObject* parent = nullptr) : QObject(parent) {}

    // The identifiers the segments carry: the five categories' raw values,
    // "everythingElse" and "free". Rows also ask with identifiers no segment
    // carries ("timeMachineSnapshots"), which are never emphasized.
    static QStringList segmentIDs();

    QString highlightedID() const { return highlightedID_.value_or(QString()); }
    QString selectedStorageID() const { return selectedStorageID_.value_or(QString()); }
    // The segment under the pointer, stored as reported; empty clears it.
    void setHighlightedID(const QString& id);
    // Chooses the segment, or clears the choice when it is the chosen one.
    Q_INVOKABLE void selectStorageSegment(const QString& id);
    OverviewLinkedRowState linkedRowState(const QString& rowID) const;
    Q_INVOKABLE bool isEmphasized(const QString& rowID) const {
        return linkedRowState(rowID) == OverviewLinkedRowState::emphasized;
    }

signals:
    void changed();

private:
    std::optional<QString> highlightedID_;
    std::optional<QString> selectedStorageID_;
};

}  // namespace vantorel
