#pragma once

// The results panel of one imaging context: a row per live calculation, then a row per
// on-screen measurement with a result that no calculation already shows.

#include "gui/listmodel/Vector.h"
#include "gui/measure/calculation/LiveCalcs.h"
#include "gui/measure/geometry/ScreenMeasurement.h"
#include "gui/measure/results/ResultItem.h"

#include <vector>

namespace qov::measure {

class ResultsModel : public model::Vector<ResultItem, ResultsRoles> {
    Q_OBJECT

public:
    explicit ResultsModel(QObject* parent = nullptr);

    /// Brings the rows in line by position: changed rows get dataChanged with the roles that
    /// differ, surplus rows are appended or removed in one step. Rows never move.
    void update(const std::vector<ScreenMeasurement>& measurements,
                const std::vector<LiveCalcPtr>& calcs);

    QHash<int, QByteArray> roleNames() const override;

protected:
    QVariant roleData(const ResultItem& item, ResultsRoles role) const override;
};

} // namespace qov::measure
