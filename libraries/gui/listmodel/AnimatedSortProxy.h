#pragma once

#include <QAbstractListModel>
#include <QVector>

#include <vector>

namespace qov::model {

/// Shows a source list in the order of a comparison, in a way a view can animate: new rows
/// come last and changed rows stay put, only clearing `isSorted`; rows move, one announced
/// move at a time, only in `resort` (and are re-sorted from scratch on a source reset).
class AnimatedSortProxy : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(bool isSorted READ isSorted NOTIFY isSortedChanged)

public:
    /// Whether a change of this role can change the order.
    using IsSortRole = bool (*)(int role);
    /// Whether source row `a` goes before source row `b`; a strict weak order.
    using LessThan = bool (*)(const QAbstractItemModel* source, int a, int b);

    /// `source` is not owned and must outlive the proxy.
    AnimatedSortProxy(IsSortRole isSortRole, LessThan lessThan, QAbstractItemModel* source,
                      QObject* parent = nullptr);
    ~AnimatedSortProxy() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    bool isSorted() const noexcept { return isSorted_; }

    Q_INVOKABLE void resort();

signals:
    /// 1 when the order became right, 0 when it became wrong.
    void isSortedChanged(int isSorted);

private:
    void buildRows();
    void checkOrder();
    void setSorted();
    bool less(int a, int b) const;
    int find(int sourceRow) const;

    void onDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                       const QVector<int>& roles);
    void onReset();
    void onAboutToInsert(const QModelIndex& parent, int first, int last);
    void onInserted(const QModelIndex& parent, int first, int last);
    void onAboutToRemove(const QModelIndex& parent, int first, int last);
    void onRemoved(const QModelIndex& parent, int first, int last);
    void onMoved(const QModelIndex& parent, int start, int end, const QModelIndex& destination,
                 int row);

    IsSortRole isSortRole_;
    LessThan lessThan_;
    QAbstractItemModel* source_;
    std::vector<int> rows_;
    bool isSorted_ = true;
};

} // namespace qov::model
