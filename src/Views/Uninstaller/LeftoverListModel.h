#pragma once

#include <QAbstractListModel>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace vantorel::Uninstaller {

// The rows of the leftovers list: a header per section and a row per
// leftover. The leftovers' rows are made once per list (the pool); the
// shown order only picks from them, so a change of order moves indices,
// not rows. The same order with the same identities changes only the rows
// that differ (a tick changes one row); any other change resets.
class LeftoverListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the leftovers view model")

public:
    enum Role {
        RowIDRole = Qt::UserRole + 1,
        KindRole,
        TitleRole,
        LocationRole,
        HelpRole,
        SymbolRole,
        SizeTextRole,
        IsSelectedRole,
        IsFromLastScanRole,
        IsFirstSectionRole,
        PathRole,
    };
    Q_ENUM(Role)

    struct Row {
        std::string id;
        QString kind;  // "header" or "item"
        QString title;
        QString location;
        QString help;
        QString symbol;
        QString sizeText;
        QString path;
        int64_t sizeBytes = 0;
        bool isSelected = false;
        bool isFromLastScan = false;
        bool isFirstSection = false;

        bool operator==(const Row&) const = default;
    };

    // One shown row: a row of the pool, or one of the section headers.
    struct Slot {
        int index = 0;
        bool isHeader = false;

        bool operator==(const Slot&) const = default;
    };

    // The shown rows in order, read in place.
    class Rows {
    public:
        class const_iterator {
        public:
            using iterator_category = std::forward_iterator_tag;
            using value_type = Row;
            using difference_type = std::ptrdiff_t;
            using pointer = const Row*;
            using reference = const Row&;
            const_iterator() = default;
            const_iterator(const LeftoverListModel* model, std::size_t at) : model_(model), at_(at) {}
            const Row& operator*() const { return model_->rowAt(at_); }
            const Row* operator->() const { return &model_->rowAt(at_); }
            const_iterator& operator++() {
                ++at_;
                return *this;
            }
            const_iterator operator++(int) {
                auto was = *this;
                ++at_;
                return was;
            }
            bool operator==(const const_iterator& other) const { return at_ == other.at_; }

        private:
            const LeftoverListModel* model_ = nullptr;
            std::size_t at_ = 0;
        };

        explicit Rows(const LeftoverListModel& model) : model_(&model) {}
        std::size_t size() const { return model_->order_.size(); }
        bool empty() const { return size() == 0; }
        const Row& operator[](std::size_t at) const { return model_->rowAt(at); }
        const_iterator begin() const { return {model_, 0}; }
        const_iterator end() const { return {model_, size()}; }

    private:
        const LeftoverListModel* model_;
    };

    explicit LeftoverListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    Rows rows() const { return Rows(*this); }
    int rowOf(const std::string& id) const;

    // Shows `order` over the pool and `headers`. With `pool`, the pool is
    // replaced too (the list's leftovers changed).
    void show(std::optional<std::vector<Row>> pool, std::vector<Row> headers, std::vector<Slot> order);
    const Row& poolRow(std::size_t index) const { return pool_[index]; }
    // One pool row's tick, changed in place, and its shown row if any.
    void setPoolSelected(std::size_t index, bool isSelected);

private:
    const Row& rowAt(std::size_t at) const {
        const auto slot = order_[at];
        return slot.isHeader ? headers_[static_cast<std::size_t>(slot.index)]
                             : pool_[static_cast<std::size_t>(slot.index)];
    }

    std::vector<Row> pool_;
    std::vector<Row> headers_;
    std::vector<Slot> order_;
    // Each pool row's shown row, -1 where it is not shown.
    std::vector<int> rowOfPool_;
};

}  // namespace vantorel::Uninstaller
