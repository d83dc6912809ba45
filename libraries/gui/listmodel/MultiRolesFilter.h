#pragma once

#include <QSortFilterProxyModel>
#include <QString>
#include <QVector>

class QRegularExpression;

namespace qov::model {

/// A text search over a list: keeps the rows in which any of the searched roles holds the
/// search text, literally and ignoring case. The source is set through the base class.
class MultiRolesFilter : public QSortFilterProxyModel {
    Q_OBJECT
    Q_PROPERTY(QString filterString READ filterString WRITE filter NOTIFY filterStringChanged)

public:
    explicit MultiRolesFilter(QObject* parent = nullptr);

    const QString& filterString() const noexcept { return filterString_; }
    const QVector<int>& filterRoles() const noexcept { return filterRoles_; }

signals:
    void filterStringChanged(QString filterString);

public slots:
    /// Searches for the text without its outer blanks; an empty text shows every row.
    void filter(QString filterString);
    /// The roles searched, in order (initially Qt's display role alone).
    void setFilterRoles(QVector<int> roles);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    bool matches(const QModelIndex& index, const QRegularExpression& pattern) const;

    QVector<int> filterRoles_{0};
    QString filterString_;
};

} // namespace qov::model
