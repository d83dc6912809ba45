// The keyed merge of 1000 rows with one row changed and one inserted, beside a hand-written
// pass that only calls `changedRoles` on the same pairs: the merge should stay within three
// times that baseline.
#include "gui/listmodel/Vector.h"

#include <QString>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

struct Row {
    int id;
    QString name;
    int count;
};

bool isSame(const Row& a, const Row& b) {
    return a.id == b.id;
}

// Equal rows give an empty list; row 300, whose count goes from 300 to -1, gives just 258.
QVector<int> changedRoles(const Row& a, const Row& b) {
    QVector<int> roles;
    if (a.name != b.name) {
        roles << 257;
    }
    if (a.count != b.count) {
        roles << 258;
    }
    return roles;
}

class Rows : public qov::model::Vector<Row, int> {
public:
    using Vector::setItems;
    void merge(std::vector<Row> rows) { mergeItems(std::move(rows), isSame, changedRoles); }

protected:
    QVariant roleData(const Row& row, int role) const override {
        return role == 257 ? QVariant(row.name) : QVariant(row.count);
    }
};

constexpr int rowCount = 1000;

std::vector<Row> storedRows() {
    std::vector<Row> rows;
    for (int i = 0; i < rowCount; ++i) {
        rows.push_back({i, QString("row %1").arg(i), i});
    }
    return rows;
}

std::vector<Row> newRows() {
    std::vector<Row> rows = storedRows();
    rows[300].count = -1;
    // The new id, 1000, is one past the stored ids 0 to 999, so it matches no stored row. The
    // insertion moves stored rows 600 to 999 to places 601 to 1000.
    rows.insert(rows.begin() + 600, Row{rowCount, QStringLiteral("new"), 0});
    return rows;
}

void mergeOneChangedOneInserted(benchmark::State& state) {
    Rows model;
    const std::vector<Row> stored = storedRows();
    const std::vector<Row> fresh = newRows();
    for (auto _ : state) {
        state.PauseTiming();
        // The merge changes the model and takes its rows by move, so both are renewed for each
        // iteration with the clock stopped.
        model.setItems(stored);
        std::vector<Row> rows = fresh;
        state.ResumeTiming();
        model.merge(std::move(rows));
    }
}
BENCHMARK(mergeOneChangedOneInserted);

void changedRolesPassBaseline(benchmark::State& state) {
    const std::vector<Row> stored = storedRows();
    const std::vector<Row> fresh = newRows();
    for (auto _ : state) {
        std::size_t changed = 0;
        // j moves on only when the ids match. At i = 600 the inserted row meets stored[600], which
        // has another id, and leaves j there, so fresh[601] is compared with stored[600] and the
        // rest line up again. The pass calls changedRoles 1000 times and changed ends at 1.
        for (std::size_t i = 0, j = 0; i < fresh.size(); ++i) {
            if (j < stored.size() && isSame(stored[j], fresh[i])) {
                changed += static_cast<std::size_t>(changedRoles(stored[j], fresh[i]).size());
                ++j;
            }
        }
        benchmark::DoNotOptimize(changed);
    }
}
BENCHMARK(changedRolesPassBaseline);

} // namespace
