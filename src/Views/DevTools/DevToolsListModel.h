#pragma once

#include <QAbstractListModel>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace vantorel::DevTools {

// The developer list, flat: section headers, tool, simulator and runtime
// rows, project cards with the artefact rows of expanded cards after them,
// placeholder cards and the bottom spacer, in drawing order. A new set of
// rows is applied as removals, insertions and changed rows where the rows
// that stay keep their order; only a re-sort resets.
class DevToolsListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the developer tools view model")

public:
    enum class Kind {
        sectionHeader,
        tool,
        simulator,
        runningSimulator,
        runtime,
        projectCard,
        artifactRow,
        placeholderCard,
        bottomSpacer,
    };

    enum Role {
        KeyRole = Qt::UserRole + 1,
        KindRole,
        TitleRole,
        ExplanationRole,
        FormattedSizeRole,
        SafetyLevelRole,
        IsSelectedRole,
        SelectStateRole,
        IsFromLastScanRole,
        IsMetadataPendingRole,
        DetailCaptionRole,
        ReinstallBadgeRole,
        ShowsUncommittedChangesRole,
        IsUserOverrideRole,
        CanResetRole,
        IsEnabledRole,
        IsExpandedRole,
        SummaryRole,
        TopMarginRole,
        PlaceholderWidthRole,
        ShowsPermanentNoticeRole,
        SearchStatusRole,
        IconSourceRole,
        IconLabelRole,
        NameRole,
        SelectsBulkRole,
        IsLastInCardRole,
    };
    Q_ENUM(Role)

    // A row is a compact record: what it stands for and the state its
    // boxes and markers show. Its texts and icon are made when it is drawn,
    // by the text source, from the finding the record names.
    struct Row {
        Kind kind = Kind::bottomSpacer;
        // Unique in the list; what the rows are matched by between updates.
        std::string key;
        // The finding the row stands for: a tool, device or runtime id, a
        // group's root, an artefact's path; and where the store held it.
        std::string id;
        std::string groupID;
        int index = -1;
        int artifactIndex = -1;
        bool isFromLastScan = false;
        // A project card's place in the plan.
        int card = -1;

        // What the texts are made from, beyond the finding itself: a change
        // of one of these changes what the row draws.
        int64_t bytes = 0;
        int level = 0;
        std::size_t textStamp = 0;

        bool isSelected = false;
        int selectState = 0;  // none, mixed, all
        bool isMetadataPending = false;
        int reinstallBadge = 0;
        bool showsUncommittedChanges = false;
        bool isUserOverride = false;
        bool canReset = false;
        bool isEnabled = true;
        bool isExpanded = false;
        bool allowsBulkSelection = true;
        // The last artefact row of an expanded card closes the card.
        bool isLastInCard = false;
        int topMargin = 16;
        int placeholderWidth = 0;
        bool showsPermanentNotice = false;

        bool operator==(const Row&) const = default;
        bool sameContent(const Row& other) const { return *this == other; }
    };

    // The value of a text or icon role of a row, made when asked.
    using TextSource = std::function<QVariant(const Row& row, Role role)>;

    // How a new set of rows relates to the shown one.
    enum class Change {
        // The findings are the same: rows whose record differs change.
        sameFindings,
        // The store published a list again: every row that stays may draw
        // other texts, so all of them change.
        findingsPublished,
        // Another order: the rows are shown again from scratch.
        reordered,
    };

    explicit DevToolsListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const std::vector<Row>& rows() const { return rows_; }
    // The row of a key, or -1.
    int rowOf(const std::string& key) const;
    void setTextSource(TextSource source) { textSource_ = std::move(source); }
    void apply(std::vector<Row> rows, Change change = Change::sameFindings);
    // Another order of the same rows, shown again from scratch: `reordered`
    // makes the new rows, taking what it keeps from the shown ones.
    void applyReordered(const std::function<std::vector<Row>(std::vector<Row> shown)>& reordered);
    // Row `k` takes `row`'s values; dataChanged only when they differ (and
    // `notify`: the caller may say so once for many rows).
    void updateRow(int k, Row row, bool notify = true);
    // Row `k` draws anew: its texts read findings that changed.
    void redrawRow(int k);
    // Rows put in before row `at`, or `count` rows taken out from `first`:
    // what opening and closing a card does, without making the list again.
    void insertRowsAt(int at, std::vector<Row> rows);
    void removeRowsAt(int first, int count);

private:
    void reindex();
    bool applyAsRemovalsAndInsertions(std::vector<Row>& rows, Change change);

    std::vector<Row> rows_;
    // (hash of the key, row), sorted: one list made in a pass, no key copied.
    std::vector<std::pair<std::size_t, int>> rowByKey_;
    TextSource textSource_;
};

}  // namespace vantorel::DevTools
