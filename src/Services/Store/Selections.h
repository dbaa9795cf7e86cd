#pragma once

#include <QObject>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Models/LargeFileDuplicates.h"
#include "Services/Store/PublishedProperty.h"

namespace vantorel {

using IDSet = std::set<std::string>;

// `selected` with `ids` ticked or unticked: any id can be unticked, only the
// ids of listed rows ticked.
IDSet withIDsSelected(IDSet selected, const std::vector<std::string>& ids, bool isSelected, const IDSet& listed);

// Which rows of the junk and developer lists are picked for cleaning. Kept
// apart from the store so that ticking a row publishes on this object only.
// Main thread only.
class ScanSelection : public QObject {
    Q_OBJECT
    VANTOREL_PUBLISHED(IDSet, cacheIDs, setCacheIDs);
    VANTOREL_PUBLISHED(IDSet, devToolIDs, setDevToolIDs);
    VANTOREL_PUBLISHED(IDSet, simulatorIDs, setSimulatorIDs);
    VANTOREL_PUBLISHED(IDSet, simulatorRuntimeIDs, setSimulatorRuntimeIDs);
    VANTOREL_PUBLISHED(IDSet, artifactIDs, setArtifactIDs);
    VANTOREL_PUBLISHED_OBSERVERS

public:
    explicit ScanSelection(QObject* parent = nullptr) : QObject(parent) {}

    // Empties the five sets, one publication each.
    void removeAll();
};

// Which large-file rows are picked.
class LargeFileSelection : public QObject {
    Q_OBJECT
    VANTOREL_PUBLISHED(IDSet, ids, setIds);
    VANTOREL_PUBLISHED_OBSERVERS

public:
    explicit LargeFileSelection(QObject* parent = nullptr) : QObject(parent) {}

    // A change whose author knows which ids it touched: every one of `ids`
    // ticked or let go (some may have been so already).
    struct Change {
        bool isSelected = false;
        std::span<const std::string_view> ids;
    };
    // Ticks or lets go `ids` where the set stands, in one publication, and
    // tells the observers what it touched, so that a list of 100,000 rows
    // learns which rows to redraw without comparing every id.
    void changeIds(bool isSelected, std::span<const std::string_view> ids);
    // The change being published, while `idsChanged` is emitted by
    // `changeIds`; none for a whole new set.
    const Change* announcedChange() const { return announced_; }

private:
    const Change* announced_ = nullptr;
};

// The duplicate sets among the current large-file rows, and whether the
// duplicate check runs. `indexChanged` fires for every new index.
class LargeFileDuplicateIndex : public QObject {
    Q_OBJECT
    VANTOREL_PUBLISHED(DuplicateIndex, index, setIndex);
    VANTOREL_PUBLISHED(bool, isChecking, setIsChecking);
    VANTOREL_PUBLISHED_OBSERVERS

public:
    explicit LargeFileDuplicateIndex(QObject* parent = nullptr) : QObject(parent) {}

    void reset();
    void beginChecking();
    void cancelChecking();
    void finish(DuplicateIndex index);
    // The rows leave their sets; nothing is published for an empty set of
    // ids or an index without sets.
    void removeFiles(const IDSet& ids);
};

}  // namespace vantorel
