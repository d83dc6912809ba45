#pragma once

// One row of a results list and the text-free summary it is made from: a head label with an
// optional value, then further labelled values.

#include "core/units/Quantity.h"

#include <boost/optional/optional.hpp>

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariant>
#include <QVector>

#include <vector>

namespace qov::measure {

struct SummaryEntry {
    QString label;
    boost::optional<Quantity> value;
};

struct ResultSummary {
    QString label;
    boost::optional<Quantity> value;
    std::vector<SummaryEntry> others;

    /// While the head label is empty the entry becomes the head; afterwards it is appended.
    void add(const QString& entryLabel, const boost::optional<Quantity>& entryValue);
};

bool operator==(const SummaryEntry& a, const SummaryEntry& b);
bool operator==(const ResultSummary& a, const ResultSummary& b);

enum ResultsRoles {
    measurementIDRole = 257,
    labelRole = 258,
    otherLabelsRole = 259,
    valueStringRole = 260,
    otherValuesRole = 261,
};

struct ResultItem {
    QUuid measurementID;
    QString label;
    QStringList otherLabels;
    QString valueString;
    QStringList otherValues; ///< element i belongs to otherLabels[i]

    ResultItem() = default;
    ResultItem(const QUuid& id, const ResultSummary& summary);
};

bool operator==(const ResultItem& a, const ResultItem& b);

/// The text of a measured value (quantityText), "--" without one.
QString valueText(const boost::optional<Quantity>& value);
QString valueText(const boost::optional<double>& value, const boost::optional<UnitType>& unit);

/// The roles whose values differ, in role order.
QVector<int> changedRoles(const ResultItem& stored, const ResultItem& fresh);
QVariant roleData(const ResultItem& item, int role);
QHash<int, QByteArray> roleNames();

inline QString optionalValueText(const boost::optional<double>& value,
                                 const boost::optional<UnitType>& unit) {
    return valueText(value, unit);
}
inline ResultItem makeResultItem(const QUuid& key, const ResultSummary& summary) {
    return ResultItem(key, summary);
}
inline QVector<int> changedResultRoles(const ResultItem& stored, const ResultItem& fresh) {
    return changedRoles(stored, fresh);
}
inline QVariant resultItemData(const ResultItem& item, int role) {
    return roleData(item, role);
}
inline QHash<int, QByteArray> resultItemRoleNames() {
    return roleNames();
}

} // namespace qov::measure
