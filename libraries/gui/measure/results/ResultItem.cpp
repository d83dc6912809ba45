/*
 * Turns summaries of labelled values into the display rows of a results list and serves these rows
 * by role. A summary is filled through add() and still holds quantities; constructing a ResultItem
 * from it fixes the texts. Row comparison, role data and role names all work on the same five
 * roles, so a new field has to be added to each of them.
 */
#include "gui/measure/results/ResultItem.h"

#include "core/equationq/QuantityText.h"

namespace qov::measure {

void ResultSummary::add(const QString& entryLabel, const boost::optional<Quantity>& entryValue) {
    // The label alone decides whether the head is taken: an entry with an empty label leaves it
    // open, and the next entry then replaces label and value.
    if (label.isEmpty()) {
        label = entryLabel;
        value = entryValue;
    } else {
        others.push_back({entryLabel, entryValue});
    }
}

namespace {

// Two missing values are equal, one missing value differs from any present one. Present values are
// compared exactly and without conversion, so the same length in another unit counts as different.
bool sameValue(const boost::optional<Quantity>& a, const boost::optional<Quantity>& b) {
    if (!a || !b) {
        return !a && !b;
    }
    return a->value == b->value && a->unit == b->unit;
}

} // namespace

bool operator==(const SummaryEntry& a, const SummaryEntry& b) {
    return a.label == b.label && sameValue(a.value, b.value);
}

bool operator==(const ResultSummary& a, const ResultSummary& b) {
    return a.label == b.label && sameValue(a.value, b.value) && a.others == b.others;
}

ResultItem::ResultItem(const QUuid& id, const ResultSummary& summary)
    : measurementID(id), label(summary.label), valueString(valueText(summary.value)) {
    // Both lists grow in the same step, which keeps otherValues[i] paired with otherLabels[i] even
    // where the value is missing and becomes "--".
    for (const SummaryEntry& other : summary.others) {
        otherLabels.append(other.label);
        otherValues.append(valueText(other.value));
    }
}

bool operator==(const ResultItem& a, const ResultItem& b) {
    // Equality rests on the role comparison, so a field not noted in changedRoles would not count
    // as a difference.
    return changedRoles(a, b).isEmpty();
}

QString valueText(const boost::optional<Quantity>& value) {
    return value ? quantityText(*value) : QStringLiteral("--");
}

QString valueText(const boost::optional<double>& value, const boost::optional<UnitType>& unit) {
    return value ? quantityText(Quantity(*value, unit)) : QStringLiteral("--");
}

// Returns an empty vector for equal rows. If only the head value changed, the result is just
// valueStringRole.
QVector<int> changedRoles(const ResultItem& stored, const ResultItem& fresh) {
    QVector<int> roles;
    const auto note = [&](bool differs, ResultsRoles role) {
        if (differs) {
            roles.append(role);
        }
    };
    note(stored.measurementID != fresh.measurementID, measurementIDRole);
    note(stored.label != fresh.label, labelRole);
    note(stored.otherLabels != fresh.otherLabels, otherLabelsRole);
    note(stored.valueString != fresh.valueString, valueStringRole);
    note(stored.otherValues != fresh.otherValues, otherValuesRole);
    return roles;
}

QVariant roleData(const ResultItem& item, int role) {
    switch (role) {
    case measurementIDRole:
        return QVariant::fromValue(item.measurementID);
    case labelRole:
        return item.label;
    case otherLabelsRole:
        return item.otherLabels;
    case valueStringRole:
        return item.valueString;
    case otherValuesRole:
        return item.otherValues;
    default:
        return {};
    }
}

QHash<int, QByteArray> roleNames() {
    return {{measurementIDRole, "measurementID"},
            {labelRole, "label"},
            {otherLabelsRole, "otherLabels"},
            {valueStringRole, "valueString"},
            {otherValuesRole, "otherValues"}};
}

} // namespace qov::measure
