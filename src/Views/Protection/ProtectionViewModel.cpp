/*
 * Turns the protection model's state into the texts, flags and rows the page binds to, and passes
 * the page's actions back to the model. The getters read the model afresh, so one stateChanged
 * covers them, sent after the rows are rebuilt. Removing a file takes two calls: the first stores
 * the row's detection in the model as the pending removal, the second hands that to the model or a
 * cancel clears it. Home, configuration folder, keyboard check and URL opening go through the
 * environment's functions.
 */
#include "ProtectionViewModel.h"

#include <QFile>
#include <QFontMetricsF>

#include <cstdlib>
#include <system_error>

#include "Platform/PlatformRoots.h"
#include "Services/Protection/KeyboardListeners.h"
#include "Utilities/Formatting.h"
#include "Utilities/Localization.h"
#include "Utilities/State/DesktopLauncher.h"
#include "Utilities/State/QtText.h"
#include "Utilities/TextFiles.h"

namespace vantorel::protection {

namespace {

QString protectionText(const char* key) {
    return qtText(localized(key));
}

std::filesystem::path protectionConfigHome() {
    const char* configured = std::getenv("XDG_CONFIG_HOME");
    // Only an absolute path counts; an unset, empty or relative value falls back to .config in the
    // home folder.
    if (configured && *configured == '/') return configured;
    return PlatformRoots::current().home / ".config";
}

// The longest start of `text` that fits `width`.
qsizetype protectionFittingPrefix(const QFontMetricsF& metrics, const QString& text, double width) {
    qsizetype low = 0;
    qsizetype high = text.size();
    while (low < high) {
        // Rounds up so that the search ends: with low 4 and high 5 the middle is 5, while rounding
        // down would give 4 and leave low unchanged for ever when it fits. The result is 0 when
        // not even one character fits.
        const qsizetype middle = (low + high + 1) / 2;
        if (metrics.horizontalAdvance(text.left(middle)) <= width)
            low = middle;
        else
            high = middle - 1;
    }
    return low;
}

// The longest end of `text` that fits `width`.
qsizetype protectionFittingSuffix(const QFontMetricsF& metrics, const QString& text, double width) {
    qsizetype low = 0;
    qsizetype high = text.size();
    while (low < high) {
        const qsizetype middle = (low + high + 1) / 2;
        // The same search as for the prefix, but measured from the end of the text.
        if (metrics.horizontalAdvance(text.right(middle)) <= width)
            low = middle;
        else
            high = middle - 1;
    }
    return low;
}

}  // namespace

QString shownPath(const std::filesystem::path& path) {
    return qtText(withInvalidUtf8Replaced(path.native()));
}

QString middleElidedTwoLines(const QString& text, const QFont& font, double width) {
    if (text.isEmpty() || width <= 0) return text;
    const QFontMetricsF metrics(font);
    // At least one character goes on the first line even when none fits, so that line is not left
    // empty.
    const qsizetype first = std::max<qsizetype>(1, protectionFittingPrefix(metrics, text, width));
    const QString rest = text.mid(first);
    if (rest.isEmpty()) return text;
    if (metrics.horizontalAdvance(rest) <= width) return text.left(first) + QChar('\n') + rest;
    const QString ellipsis = QStringLiteral("\u2026");
    // The ellipsis takes its share of the second line first. If each character and the ellipsis
    // were 10 wide, 30 characters at width 100 would give the first 10, then the ellipsis and the
    // last 9. When the ellipsis alone is too wide, the remaining width is negative and no
    // character follows it.
    const qsizetype last = protectionFittingSuffix(metrics, rest, width - metrics.horizontalAdvance(ellipsis));
    return text.left(first) + QChar('\n') + ellipsis + rest.right(last);
}

std::filesystem::path startupItemsFolder(const std::filesystem::path& configHome) {
    // The folder every desktop reads its autostart entries from; a user who
    // never added one has none yet, and a desktop makes it just as lazily.
    const auto autostart = configHome / "autostart";
    // With an error code a failure to make the folder does not throw; the path is returned either
    // way.
    std::error_code error;
    std::filesystem::create_directories(autostart, error);
    return autostart;
}

QVariant DetectionListModel::field(const DetectionRow& row, int role) const {
    switch (role) {
    case RowIdRole:
    case IdentityRole:
        // The identity is made from the raw bytes, so a name that is not valid UTF-8 stays
        // distinct: a byte 0xFF becomes %FF. The shown path cannot serve here, as replacing
        // invalid bytes can make two files look alike.
        return QString::fromLocal8Bit(QByteArray::fromStdString(row.detection.file.native()).toPercentEncoding("/"));
    case TitleRole:
    case SignatureRole:
        return qtText(row.detection.signature);
    case ShownPathRole:
        return shownPath(row.detection.file);
    case SizeBytesRole:
        return QVariant::fromValue(static_cast<qint64>(row.detection.snapshot.size));
    case RemovedRole:
        return row.removed;
    default:
        return {};
    }
}

ProtectionViewModel::Environment ProtectionViewModel::liveEnvironment() {
    Environment environment;
    // Asked at each call instead of stored, so the home folder is the current one when a scan
    // starts.
    environment.home = [] { return PlatformRoots::current().home; };
    environment.configHome = protectionConfigHome;
    environment.checkKeyboard = [] { return KeyboardListeners::check(); };
    environment.open = [](const QUrl& url) { DesktopLauncher::shared()->openUrl(url); };
    return environment;
}

ProtectionViewModel::ProtectionViewModel(QObject* parent) : ProtectionViewModel(liveEnvironment(), parent) {}

ProtectionViewModel::ProtectionViewModel(Environment environment, QObject* parent)
    : QObject(parent), environment_(std::move(environment)), detections_(this) {}

void ProtectionViewModel::setModelObject(QObject* model) {
    // An object of another type casts to null, which detaches the present model.
    setModel(qobject_cast<ProtectionModel*>(model));
}

void ProtectionViewModel::setModel(ProtectionModel* model) {
    if (model_ == model) return;
    // The old model must be disconnected before the handle is overwritten, or its changes would go
    // on refreshing this page.
    disconnect(modelConnection_);
    model_ = model;
    if (model_)
        modelConnection_ = connect(model_, &ProtectionModel::changed, this, &ProtectionViewModel::modelDidChange);
    emit modelChanged();
    // Called directly because the new model need not send a change of its own; with a null model
    // this empties the rows.
    modelDidChange();
}

void ProtectionViewModel::modelDidChange() {
    // Rows come first, so whoever reacts to stateChanged finds the list in step with the texts.
    refreshRows();
    emit stateChanged();
}

void ProtectionViewModel::refreshRows() {
    // One branch is a temporary, so the whole expression is one too; the reference keeps it alive
    // until the function ends.
    const auto& report = model_ ? model_->report() : std::optional<VirusScanner::Report>{};
    std::vector<DetectionRow> rows;
    if (report)
        for (const auto& detection : report->detections)
            rows.push_back({detection, model_->removed().contains(detection.file)});
    // When the report is equal, only the removed flags can differ from the rows already held, so
    // the list is updated without starting over.
    if (report != shownReport_) {
        shownReport_ = report;
        detections_.resetRows(rows);
    } else {
        detections_.setRows(rows);
    }
}

QString ProtectionViewModel::modeDescription() const {
    return fullSystem_ ? protectionText("Scan accessible files across this Mac.")
                       : protectionText("Scan your home folder.");
}

QString ProtectionViewModel::pageDescription() {
    return protectionText("Scan for malware with ClamAV. macOS permissions and engine limits may restrict coverage.");
}

std::filesystem::path ProtectionViewModel::modeRoot() const {
    return fullSystem_ ? std::filesystem::path("/") : environment_.home();
}

bool ProtectionViewModel::isScanning() const {
    return model_ && model_->isScanning();
}

bool ProtectionViewModel::controlsEnabled() const {
    return model_ && !model_->isScanning() && !model_->isRemoving();
}

bool ProtectionViewModel::stopEnabled() const {
    return model_ && model_->isScanning() && !model_->isStopping();
}

bool ProtectionViewModel::trashEnabled() const {
    // Unlike controlsEnabled this leaves out the scanning check, so a running scan does not block
    // moving a detection to the Trash.
    return model_ && !model_->isRemoving();
}

QString ProtectionViewModel::progressText() const {
    if (!isScanning()) return {};
    return model_->isStopping() ? protectionText("Stopping scan\u2026") : protectionText("Scanning files\u2026");
}

QString ProtectionViewModel::currentFile() const {
    return isScanning() ? model_->currentFile() : QString();
}

QString ProtectionViewModel::timingIdentity() const {
    return model_ && model_->scanRoot() ? shownPath(*model_->scanRoot()) : QString();
}

bool ProtectionViewModel::timingComplete() const {
    // False without a report as well as for an incomplete one.
    return model_ && model_->report() && !model_->report()->incomplete;
}

bool ProtectionViewModel::hasMessage() const {
    return model_ && model_->hasMessage();
}

QString ProtectionViewModel::message() const {
    return model_ ? model_->messageText() : QString();
}

bool ProtectionViewModel::hasOutcome() const {
    return model_ && model_->report().has_value();
}

QString ProtectionViewModel::locationLine() const {
    if (!hasOutcome() || !model_->scanRoot()) return {};
    return qtText(formatLocalized("Scan location: %@", {withInvalidUtf8Replaced(model_->scanRoot()->native())}));
}

QString ProtectionViewModel::detectionsLine() const {
    if (!hasOutcome()) return {};
    return qtText(formatLocalized("Detections: %lld", {static_cast<long long>(model_->report()->detections.size())}));
}

QString ProtectionViewModel::note() const {
    if (!hasOutcome()) return {};
    const auto& report = *model_->report();
    // Tested first, so a scan that was both stopped and incomplete gets the note about stopping.
    if (report.stopped) return protectionText("Scan stopped. Detections below are from files checked before stopping.");
    if (report.incomplete)
        return protectionText("Scan incomplete. Some files could not be scanned or exceeded engine limits.");
    return {};
}

bool ProtectionViewModel::hasRemoval() const {
    return model_ && model_->removal().has_value();
}

QString ProtectionViewModel::removalMessage() const {
    return hasRemoval() ? shownPath(model_->removal()->file) : QString();
}

bool ProtectionViewModel::hasReceipt() const {
    return model_ && model_->cleanupReceipt().has_value();
}

QString ProtectionViewModel::receiptHeading() {
    return qtText(CleanupReceipt::heading());
}

QStringList ProtectionViewModel::receiptLines() const {
    QStringList lines;
    if (hasReceipt())
        for (const auto& line : model_->cleanupReceipt()->lines()) lines << qtText(line.text);
    return lines;
}

QStringList ProtectionViewModel::receiptLineKinds() const {
    // The line's kind is the index, so the names must stand in the order of the kind's values, and
    // a new kind needs its name here. The kinds follow the same walk as receiptLines, so equal
    // positions belong together.
    static const char* const names[] = {"movedBytes", "movedCount", "removed", "failed", "skipped"};
    QStringList kinds;
    if (hasReceipt())
        for (const auto& line : model_->cleanupReceipt()->lines())
            kinds << QLatin1String(names[static_cast<int>(line.kind)]);
    return kinds;
}

void ProtectionViewModel::selectMode(const QString& mode) {
    if (!controlsEnabled()) return;
    const bool full = mode == QLatin1String("full");
    // An unknown mode is ignored and leaves the selection as it was.
    if (!full && mode != QLatin1String("lite")) return;
    if (fullSystem_ == full) return;
    fullSystem_ = full;
    emit scanModeChanged();
}

void ProtectionViewModel::startScan() {
    if (controlsEnabled()) model_->scan(modeRoot());
}

void ProtectionViewModel::scanFolder(const QUrl& folder) {
    if (!controlsEnabled() || !folder.isLocalFile()) return;
    // Goes through the file system's encoding, so the path holds the bytes used on disk.
    model_->scan(std::filesystem::path(QFile::encodeName(folder.toLocalFile()).toStdString()));
}

void ProtectionViewModel::stopScan() {
    if (model_) model_->stopScan();
}

void ProtectionViewModel::askToTrash(int row) {
    // The row number comes from the page, so it is checked against the list before it is used as
    // an index.
    if (!trashEnabled() || row < 0 || row >= detections_.rowCount()) return;
    const auto& shown = detections_.rows()[static_cast<std::size_t>(row)];
    if (shown.removed) return;
    model_->setRemoval(shown.detection);
}

void ProtectionViewModel::confirmRemoval() {
    if (!hasRemoval()) return;
    // A copy, because the model may clear its pending removal while it handles the request.
    const auto detection = *model_->removal();
    model_->trashConfirmedDetection(detection);
    // The confirmation closes whatever the model did with the request.
    if (model_->removal()) model_->setRemoval(std::nullopt);
}

void ProtectionViewModel::cancelRemoval() {
    if (hasRemoval()) model_->setRemoval(std::nullopt);
}

void ProtectionViewModel::dismissReceipt() {
    if (hasReceipt()) model_->dismissReceipt();
}

void ProtectionViewModel::checkKeyboardListeners() {
    // Runs in place, so the caller waits for the check. Even an empty text then counts as a
    // result, since hasKeyboardResult asks whether one was stored.
    keyboardResult_ = qtText(environment_.checkKeyboard());
    emit keyboardResultChanged();
}

void ProtectionViewModel::openStartupItems() {
    const auto folder = startupItemsFolder(environment_.configHome());
    // The native bytes are decoded as a file name before they become a URL, the reverse of what
    // scanFolder does.
    environment_.open(QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(folder.native()))));
}

QString ProtectionViewModel::elidedCurrentFile(const QFont& font, double width) const {
    return middleElidedTwoLines(currentFile(), font, width);
}

}  // namespace vantorel::protection
