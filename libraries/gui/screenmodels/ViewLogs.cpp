/*
 * Subscribes to log levels and keeps the newest records as rows of a list model. A record enters
 * through the lambda in connectLog on the logging thread, is posted through the function queue and
 * ends in onLog, which filters it, appends a row and drops the oldest ones over the limit. The
 * inner levels model lists the levels with their on or off state; its connection map is the sole
 * record of that state, so adding or erasing an entry is what switches a level.
 */
#include "gui/screenmodels/ViewLogs.h"

#include "core/enums/Names.h"
#include "core/log/Path.h"
#include "core/metaqt/DateTimeText.h"
#include "core/thread/WeakFunctionPost.h"

#include <QStringList>

#include <array>
#include <utility>

namespace qov::model {

namespace {

constexpr int levelCount = static_cast<int>(log::levelCount);

/// The level's name from the level table, read once.
const QString& levelName(log::Level level) {
    static const std::array<QString, log::levelCount> names = [] {
        std::array<QString, log::levelCount> result;
        for (int i = 0; i < levelCount; ++i) {
            // A level without a name still gets an entry, so the array index stays equal to the
            // level number.
            const auto name = enums::tryToString(static_cast<log::Level>(i));
            result[static_cast<std::size_t>(i)] =
                name ? QString::fromUtf8(*name) : QStringLiteral("unknown");
        }
        return result;
    }();
    static const QString unknown = QStringLiteral("unknown");
    return log::isValid(level) ? names[static_cast<std::size_t>(level)] : unknown;
}

// Shared by both models. Once it returns true, the row can be used as an index without a further
// check.
bool isLevelRow(const QModelIndex& index, int count) {
    return !index.parent().isValid() && index.column() == 0 && index.row() >= 0 &&
           index.row() < count;
}

} // namespace

// The viewer is the parent as well as the target of the posts, so Qt deletes this model with the
// viewer.
ViewLogs::LevelsModel::LevelsModel(std::shared_ptr<const FunctionQueue> queue, ViewLogs* viewer)
    : QAbstractListModel(viewer), queue_(std::move(queue)), viewer_(viewer) {}

ViewLogs::LevelsModel::~LevelsModel() = default;

int ViewLogs::LevelsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : levelCount;
}

QVariant ViewLogs::LevelsModel::data(const QModelIndex& index, int role) const {
    if (!isLevelRow(index, levelCount)) {
        return {};
    }
    const auto level = static_cast<log::Level>(index.row());
    // The numbers must agree with roleNames(), and 259 also with notifyChecked().
    switch (role) {
    case 257:
        return index.row();
    case 258:
        return levelName(level);
    case 259:
        return isOn(level);
    default:
        return {};
    }
}

QHash<int, QByteArray> ViewLogs::LevelsModel::roleNames() const {
    return {{257, "levelID"}, {258, "label"}, {259, "checked"}};
}

void ViewLogs::LevelsModel::connectLog(log::Level level) {
    // The logging thread only reads the clock and posts; the rest runs in the viewer's.
    const WeakFunctionPost post(std::weak_ptr<const FunctionQueue>(queue_), viewer_,
                                &ViewLogs::onLog);
    // The clock is read before posting, so a delay in the queue does not shift the time shown.
    // Assigning to the map entry replaces the connection held there.
    connections_[level] =
        log::connect(level, [post, level](const log::Info& info,
                                          const std::shared_ptr<const std::string>& text) {
            post(level, QDateTime::currentMSecsSinceEpoch(), info, text);
        });
}

void ViewLogs::LevelsModel::toggle(log::Level level) {
    // erase returns 1 if the level was on, and dropping the connection has then switched it off; 0
    // means it was off and has to be connected. The notification comes last because views read
    // isOn() in response.
    if (!connections_.erase(level)) {
        connectLog(level);
    }
    notifyChecked(level);
}

void ViewLogs::LevelsModel::notifyChecked(log::Level level) {
    const QModelIndex row = index(static_cast<int>(level), 0);
    emit dataChanged(row, row, {259});
}

ViewLogs::ViewLogs(std::shared_ptr<const FunctionQueue> queue, QObject* parent, LocalTime localTime)
    : QAbstractListModel(parent), localTime_(std::move(localTime)),
      levels_(new LevelsModel(std::move(queue), this)) {
    // Calling an empty std::function throws, so onLog relies on this default.
    if (!localTime_) {
        localTime_ = [](qint64 msecs) { return QDateTime::fromMSecsSinceEpoch(msecs); };
    }
}

ViewLogs::~ViewLogs() = default;

int ViewLogs::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant ViewLogs::data(const QModelIndex& index, int role) const {
    if (!isLevelRow(index, rowCount())) {
        return {};
    }
    const Row& row = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case levelRole:
        return row.level;
    case logDateRole:
        return row.date;
    case logTimeRole:
        return row.time;
    case sourceFileRole:
        return row.sourceFile;
    case sourceLineRole:
        return row.sourceLine;
    case sourceFunctionRole:
        return row.sourceFunction;
    case messageRole:
        return row.message;
    default:
        return {};
    }
}

QHash<int, QByteArray> ViewLogs::roleNames() const {
    return {{levelRole, "level"},           {logDateRole, "logDate"},
            {logTimeRole, "logTime"},       {sourceFileRole, "sourceFile"},
            {sourceLineRole, "sourceLine"}, {sourceFunctionRole, "sourceFunction"},
            {messageRole, "message"}};
}

QVariant ViewLogs::levelsModel() const {
    return QVariant::fromValue(static_cast<QAbstractListModel*>(levels_));
}

// Subscriptions and filter stay as they are, so new records keep arriving.
void ViewLogs::clear() {
    beginResetModel();
    rows_.clear();
    endResetModel();
}

void ViewLogs::toggle(int levelID) {
    if (levelID >= 0 && levelID < levelCount) {
        levels_->toggle(static_cast<log::Level>(levelID));
    }
}

void ViewLogs::connectLevels(const std::vector<log::Level>& levels) {
    for (const log::Level level : levels) {
        // Skipping levels already on keeps their connection and avoids a needless change signal.
        if (log::isValid(level) && !levels_->isOn(level)) {
            levels_->connectLog(level);
            levels_->notifyChecked(level);
        }
    }
}

void ViewLogs::setFilter(QString filter) {
    // An equal text emits nothing, which keeps two-way bindings from looping.
    if (filter_ != filter) {
        filter_ = std::move(filter);
        emit filterChanged(filter_);
    }
}

void ViewLogs::onLog(log::Level level, qint64 arrival, const log::Info& info,
                     const std::shared_ptr<const std::string>& text) {
    // The filter is matched against the shortened path, so folders cut off by shortenPath cannot
    // match.
    const QString sourceFile = QString::fromLatin1(log::shortenPath(info.file));
    if (!filter_.isEmpty() && !sourceFile.contains(filter_, Qt::CaseInsensitive)) {
        return;
    }
    // The text is split at the T into date and time; value() gives an empty string if a part is
    // missing.
    const QStringList parts = meta::dateTimeToText(localTime_(arrival)).split(QLatin1Char('T'));
    Row row{levelName(level),
            parts.value(0),
            parts.value(1),
            sourceFile,
            info.line,
            QString::fromLatin1(info.function),
            text ? QString::fromStdString(*text) : QString()};
    const int count = static_cast<int>(rows_.size());
    // Views must be told the row number before the deque changes, and the new row goes at the end,
    // at index count.
    beginInsertRows(QModelIndex(), count, count);
    rows_.push_back(std::move(row));
    endInsertRows();
    // Trimming follows the insertion, so a full list briefly holds 101 rows. Each removal is
    // announced as row 0, the oldest.
    while (rows_.size() > maxRows) {
        beginRemoveRows(QModelIndex(), 0, 0);
        rows_.pop_front();
        endRemoveRows();
    }
}

} // namespace qov::model

#include "moc_ViewLogs.cpp"
