#pragma once

// A live log viewer: the latest records of the levels switched on, optionally only those
// whose source file holds a filter text. Records come from any thread and are carried to the
// viewer's thread through its function queue.

#include "core/log/Hub.h"
#include "core/log/Info.h"
#include "core/log/Level.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qov {
class FunctionQueue;
}

namespace qov::model {

class ViewLogs : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(QVariant levelsModel READ levelsModel CONSTANT)
    Q_PROPERTY(QString filter READ filter WRITE setFilter NOTIFY filterChanged)

public:
    static constexpr std::size_t maxRows = 100;

    /// The arrival time, read on the logging thread as milliseconds since the epoch, in the
    /// zone the viewer shows; by default local time.
    using LocalTime = std::function<QDateTime(qint64 msecsSinceEpoch)>;

    class LevelsModel : public QAbstractListModel {
    public:
        LevelsModel(std::shared_ptr<const FunctionQueue> queue, ViewLogs* viewer);
        ~LevelsModel() override;

        int rowCount(const QModelIndex& parent = QModelIndex()) const override;
        QVariant data(const QModelIndex& index, int role) const override;
        QHash<int, QByteArray> roleNames() const override;

        /// Subscribes the viewer to one level, replacing an earlier subscription.
        void connectLog(log::Level level);
        bool isOn(log::Level level) const { return connections_.count(level) != 0; }

    private:
        friend class ViewLogs;
        void toggle(log::Level level);
        void notifyChecked(log::Level level);

        std::shared_ptr<const FunctionQueue> queue_;
        ViewLogs* viewer_;
        std::map<log::Level, log::Connection> connections_;
    };

    enum Roles : int {
        levelRole = 257,
        logDateRole,
        logTimeRole,
        sourceFileRole,
        sourceLineRole,
        sourceFunctionRole,
        messageRole,
    };

    explicit ViewLogs(std::shared_ptr<const FunctionQueue> queue, QObject* parent = nullptr,
                      LocalTime localTime = {});
    ~ViewLogs() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QString& filter() const noexcept { return filter_; }
    QVariant levelsModel() const;
    LevelsModel* levels() const noexcept { return levels_; }

    Q_INVOKABLE void clear();
    /// Switches a level (0 fatal .. 7 monitor) on or off; other numbers do nothing.
    Q_INVOKABLE void toggle(int levelID);
    /// Switches on each listed level that is off.
    void connectLevels(const std::vector<log::Level>& levels);

signals:
    void filterChanged(QString filter);

public slots:
    /// Rows already kept are not filtered again.
    void setFilter(QString filter);

private:
    struct Row {
        QString level;
        QString date;
        QString time;
        QString sourceFile;
        int sourceLine;
        QString sourceFunction;
        QString message;
    };

    void onLog(log::Level level, qint64 arrival, const log::Info& info,
               const std::shared_ptr<const std::string>& text);

    LocalTime localTime_;
    std::deque<Row> rows_;
    QString filter_;
    LevelsModel* levels_;
};

} // namespace qov::model
