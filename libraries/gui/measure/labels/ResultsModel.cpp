/*
 * Turns live calculations and on-screen measurements into one flat list of result rows. update
 * lets rowsOf choose the rows and their keys, itemOf summarise them, and the base class compare
 * them with the stored rows by position.
 */
#include "gui/measure/labels/ResultsModel.h"

#include "gui/measure/results/Summary.h"

#include <set>
#include <stdexcept>

namespace qov::measure {

namespace {

/// One row to be shown; exactly one of the pointers is set.
struct CalcOrMmt {
    QUuid key;
    const LiveCalc* calc = nullptr;
    const Result* result = nullptr;
};

ResultItem itemOf(const CalcOrMmt& row) {
    if (row.calc) {
        return {row.key, liveCalcSummary(*row.calc)};
    }
    if (row.result) {
        return {row.key, resultSummary(*row.result)};
    }
    throw std::logic_error("CalcOrMmt with null calc and null result");
}

std::vector<CalcOrMmt> rowsOf(const std::vector<ScreenMeasurement>& measurements,
                              const std::vector<LiveCalcPtr>& calcs) {
    // Measurements with an input on screen; a calculation may take its row key from these.
    std::set<QUuid> onScreen;
    for (const ScreenMeasurement& m : measurements) {
        if (m.input) {
            onScreen.insert(m.input->id);
        }
    }
    std::set<QUuid> used;
    std::vector<CalcOrMmt> rows;
    for (const LiveCalcPtr& calc : calcs) {
        if (!calc) {
            continue;
        }
        QUuid key = calc->id;
        bool keyed = false;
        // The first input that is on screen gives the key, otherwise the calculation's own id
        // stays. With inputs A, B and C and only B and C on screen, the key is B. The loop still
        // runs to the end, because A and C must also be marked as used.
        for (const LiveInput& input : calc->inputs) {
            if (!input.measurement) {
                continue;
            }
            used.insert(*input.measurement);
            if (!keyed && onScreen.count(*input.measurement)) {
                key = *input.measurement;
                keyed = true;
            }
        }
        // Rows borrow raw pointers from the arguments, so they must be turned into items while
        // those are alive.
        rows.push_back({key, calc.get(), nullptr});
    }
    for (const ScreenMeasurement& m : measurements) {
        if (m.result && !used.count(m.result->id)) {
            rows.push_back({m.result->id, nullptr, m.result.get()});
        }
    }
    return rows;
}

} // namespace

ResultsModel::ResultsModel(QObject* parent) : Vector(parent) {}

void ResultsModel::update(const std::vector<ScreenMeasurement>& measurements,
                          const std::vector<LiveCalcPtr>& calcs) {
    std::vector<ResultItem> fresh;
    for (const CalcOrMmt& row : rowsOf(measurements, calcs)) {
        fresh.push_back(itemOf(row));
    }
    updateItems(
        fresh,
        [](ResultItem& stored, const ResultItem& item) {
            // An empty role list leaves the stored row untouched.
            const QVector<int> roles = changedRoles(stored, item);
            if (!roles.isEmpty()) {
                stored = item;
            }
            return roles;
        },
        [](const ResultItem& item) { return item; });
}

QHash<int, QByteArray> ResultsModel::roleNames() const {
    // The qualifier is needed: the member hides the free function, and an unqualified call would
    // call itself.
    return measure::roleNames();
}

QVariant ResultsModel::roleData(const ResultItem& item, ResultsRoles role) const {
    return measure::roleData(item, role);
}

} // namespace qov::measure

#include "moc_ResultsModel.cpp"
