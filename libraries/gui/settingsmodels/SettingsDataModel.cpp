/*
 * Holds the choices of a setting as list rows, taken at construction, and maps a stored value onto
 * one the list offers.
 */
#include "gui/settingsmodels/SettingsDataModel.h"

#include <algorithm>

namespace qov::model {

SettingsDataModel::SettingsDataModel(std::vector<SettingsData> rows, QObject* parent)
    : Vector(parent) {
    items = std::move(rows);
}

SettingsDataModel::~SettingsDataModel() = default;

// With rows 2, 5 and 9, 5 comes back as 5 and 7 becomes 2. The empty check must come first,
// because front() on an empty vector is undefined.
int SettingsDataModel::coerce(int value) const {
    if (items.empty()) {
        return 0;
    }
    const bool known = std::any_of(items.begin(), items.end(),
                                   [value](const SettingsData& row) { return row.data == value; });
    return known ? value : items.front().data;
}

QHash<int, QByteArray> SettingsDataModel::roleNames() const {
    return {{int(SettingsDataRole::data), "data"}, {int(SettingsDataRole::text), "text"}};
}

QVariant SettingsDataModel::roleData(const SettingsData& item, SettingsDataRole role) const {
    switch (role) {
    case SettingsDataRole::data:
        return item.data;
    case SettingsDataRole::text:
        return item.text;
    }
    return {};
}

} // namespace qov::model
