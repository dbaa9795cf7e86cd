/*
 * Builds what the panel of one tile shows and carries out its buttons. A new page, map or tile id,
 * or a signal from the page or map, leads to rebuild(), which looks up the item and passes it,
 * with the store's hint and the state of the Trash, to the free function detailContent(). The
 * result is kept as one value that can be compared whole, so an update that alters nothing stays
 * silent. The actions read the kept item and content, so they act on what rebuild() last found.
 */
#include "Views/EverythingElse/EverythingElseDetailModel.h"

#include <QVariantMap>

#include "Utilities/FinderReveal.h"
#include "Utilities/Formatting.h"
#include "Utilities/Localization.h"
#include "Views/EverythingElse/EverythingElseStyle.h"

namespace vantorel::everythingElse {

namespace {

QString detailText(std::string_view key) {
    return QString::fromStdString(localized(key));
}

QString detailLocation(const std::string& path) {
    return QString::fromStdString(displayDirectoryPath(std::filesystem::path(path)));
}

}  // namespace

DetailContent detailContent(const EverythingElseBreakdown& breakdown, EverythingElseGroup group,
                            const EverythingElseItem* item, const std::optional<EverythingElseFolderHint>& hint,
                            bool trashIsReadable) {
    const auto bucket = EverythingElseGroups::bucket(group);
    DetailContent content;
    content.title = item ? EverythingElseStyle::title(*item) : EverythingElseStyle::name(group);
    content.sizeText = QString::fromStdString(formatStorageBytes(item ? item->bytes : breakdown.bytes(group)));
    content.colorName = EverythingElseStyle::colorName(bucket);
    content.bucketName = EverythingElseStyle::name(bucket);
    content.bucketExplanation = EverythingElseStyle::explanation(bucket);
    // An item titled like its group gets no badge, which would only repeat the title.
    if (item && content.title != EverythingElseStyle::name(group)) {
        content.badge = EverythingElseStyle::name(group);
        content.badgeHelp = EverythingElseStyle::detail(group);
    }
    // The whole-group panel ends here; everything below may dereference the item.
    if (!item) {
        content.note = EverythingElseStyle::detail(group);
        return content;
    }
    if (const auto* folder = std::get_if<EverythingElseItem::Folder>(&item->kind)) {
        const auto location = detailLocation(folder->folder.path);
        // With a hint the steps come first and the location goes on a line of its own below them;
        // without one the location is the whole note.
        content.note = hint ? QString::fromStdString(hint->steps) + QStringLiteral("\n") + location : location;
        content.showsWhy = true;
        content.whyText = EverythingElseStyle::whyNotCleanable(folder->folder.group);
        content.showsFinder = true;
        // A hint may hold steps without an action; the title then stays empty.
        if (hint && hint->action) content.adviceTitle = EverythingElseStyle::actionTitle(*hint->action);
    } else if (const auto* smaller = std::get_if<EverythingElseItem::Smaller>(&item->kind)) {
        // A count of zero marks loose files rather than rolled-up folders, so it is tested before
        // the list of biggest ones.
        if (smaller->count == 0)
            content.note = detailText("Files that sit directly in these folders rather than in a folder of their own.");
        else if (!smaller->biggest.empty())
            content.note = detailText("Each is too small to show on the map by itself. These are the biggest.");
        else
            content.note = detailText("Each is too small to show on the map by itself.");
        for (const auto& folder : smaller->biggest) {
            if (content.smallerRows.size() == DetailContent::smallerRowLimit) break;
            content.smallerRows.push_back({QString::fromStdString(folder.displayName()),
                                           QString::fromStdString(formatStorageBytes(folder.bytes)),
                                           detailLocation(folder.path), folder.path});
        }
        // The remainder is taken from the full count, not from the length of the biggest list: 40
        // folders with 8 listed as biggest give 6 rows and "and 34 more". With no rows the line is
        // left out, as it would have nothing to follow on from.
        const int shown = int(content.smallerRows.size());
        if (shown > 0 && shown < smaller->count)
            content.moreText = QString::fromStdString(
                formatLocalized("and %lld more", {static_cast<long long>(smaller->count - shown)}));
    } else if (item->isLocked()) {
        // Reached only by items that are neither a folder nor a roll-up.
        content.note = detailText("Needs Full Disk Access");
    } else {
        content.note = EverythingElseStyle::detail(group);
        content.showsOpenTrash = group == EverythingElseGroup::trash && trashIsReadable;
    }
    return content;
}

// Walks the groups in order and returns a copy of the first match, so the result does not depend
// on the list it came from. An unknown id gives nullopt.
std::optional<EverythingElseItem> itemWithID(const EverythingElseBreakdown& breakdown, const std::string& id) {
    for (const auto group : EverythingElseGroups::all())
        for (auto& item : EverythingElseSection::items(group, breakdown))
            if (item.id() == id) return item;
    return std::nullopt;
}

EverythingElseDetailModel::EverythingElseDetailModel(QObject* parent) : QObject(parent) {}

void EverythingElseDetailModel::setPage(EverythingElsePageModel* page) {
    if (page_ == page) return;
    // Drops only the links from the old page to this object; left in place, they would keep
    // causing rebuilds after the switch.
    if (page_) disconnect(page_, nullptr, this, nullptr);
    page_ = page;
    if (page_) connect(page_, &EverythingElsePageModel::changed, this, [this] { rebuild(); });
    // Announced even when the texts come out the same, because the page property itself notifies
    // through changed().
    rebuild(true);
}

void EverythingElseDetailModel::setMap(EverythingElseMap* map) {
    if (map_ == map) return;
    if (map_) disconnect(map_, nullptr, this, nullptr);
    map_ = map;
    // The item is read from the map's tile, so new tiles can change what is shown.
    if (map_) connect(map_, &EverythingElseMap::tilesChanged, this, [this] { rebuild(); });
    rebuild(true);
}

void EverythingElseDetailModel::setTileID(const QString& id) {
    if (tileID_ == id) return;
    // Stored before the rebuild, which looks the item up by this id.
    tileID_ = id;
    // Each opened tile starts with its explanation folded.
    setIsShowingWhy(false);
    rebuild(true);
}

void EverythingElseDetailModel::setIsShowingWhy(bool showing) {
    if (isShowingWhy_ == showing) return;
    isShowingWhy_ = showing;
    emit isShowingWhyChanged();
}

// Works from item_, so rebuild() must have set that first. The store is asked again on each call
// and nothing is cached here.
std::optional<EverythingElseFolderHint> EverythingElseDetailModel::hint() const {
    if (!item_ || !page_ || !page_->store()) return std::nullopt;
    const auto* folder = std::get_if<EverythingElseItem::Folder>(&item_->kind);
    if (!folder) return std::nullopt;
    return page_->store()->everythingElseFolderHint(folder->folder);
}

void EverythingElseDetailModel::rebuild(bool announce) {
    const bool wasValid = item_.has_value();
    const auto breakdown = page_ ? page_->breakdown() : nullptr;
    // Without a breakdown or an id there is no item. A map takes precedence over the search
    // through the breakdown.
    if (!breakdown || tileID_.isEmpty())
        item_.reset();
    else if (map_)
        item_ = map_->tileItem(tileID_);
    else
        item_ = itemWithID(*breakdown, tileID_.toStdString());
    // Stays at its defaults when no item was found, which empties the panel.
    DetailContent fresh;
    if (item_) {
        // An item implies a breakdown, and that came from the page, so page_ is not null here. A
        // page without a Trash store counts as readable.
        const bool trashReadable =
            !page_->trashStore() || page_->trashStore()->access() != TrashStore::Access::unreadable;
        fresh = detailContent(*breakdown, item_->group, &*item_, hint(), trashReadable);
    }
    // Validity is compared separately because the content value does not record it.
    if (!announce && fresh == content_ && wasValid == item_.has_value()) return;
    // Must be compared before the move below overwrites the old rows.
    const bool rowsChanged = fresh.smallerRows != content_.smallerRows;
    content_ = std::move(fresh);
    // The list for QML is made again only when a row differs. It leaves out the raw path, which
    // showSmallerInFinder() finds by row index.
    if (rowsChanged) {
        smallerRows_.clear();
        for (const auto& row : content_.smallerRows)
            smallerRows_.append(QVariantMap{{QStringLiteral("name"), row.name},
                                            {QStringLiteral("sizeText"), row.sizeText},
                                            {QStringLiteral("location"), row.location}});
    }
    emit changed();
}

void EverythingElseDetailModel::showInFinder() {
    if (!item_) return;
    if (const auto* folder = std::get_if<EverythingElseItem::Folder>(&item_->kind))
        FinderReveal::show(folder->folder.url());
}

// Asks for the hint afresh, so the action performed is the store's present one, not the one the
// title was made from.
void EverythingElseDetailModel::performAdvice() {
    const auto advice = hint();
    if (advice && advice->action && page_ && page_->store()) page_->store()->performEverythingElseHint(*advice->action);
}

void EverythingElseDetailModel::openTrash() {
    if (page_ && page_->trashStore()) page_->trashStore()->openTrashInFinder();
}

// The index comes from QML and may be out of range, for instance after the rows have shrunk; such
// a call does nothing.
void EverythingElseDetailModel::showSmallerInFinder(int row) {
    if (row < 0 || row >= int(content_.smallerRows.size())) return;
    FinderReveal::show(std::filesystem::path(content_.smallerRows[size_t(row)].path));
}

}  // namespace vantorel::everythingElse
