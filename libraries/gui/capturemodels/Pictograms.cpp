/*
 * Turns the workflow's pictogram records into list rows and keeps one pictogram id activated among
 * them. Replacing the rows ends by activating the first one, so a fresh list starts with a choice.
 * Activation is the single place where the row flags and the three cached current values are
 * written, which keeps the list and the properties in step. Each signal about the choice goes out
 * only when its value differs from the cached one.
 */
#include "gui/capturemodels/Pictograms.h"

#include <utility>

namespace qov::model {

Pictograms::Pictograms(QObject* parent) : Vector(parent) {}

QHash<int, QByteArray> Pictograms::roleNames() const {
    // These numbers must match PictogramRole, whose values run from 257 to 260; change both
    // together.
    return {{257, "icon"}, {258, "id"}, {259, "allowUserMarker"}, {260, "activated"}};
}

QVariant Pictograms::roleData(const PictogramItem& item, PictogramRole role) const {
    switch (role) {
    case PictogramRole::icon:
        return item.icon;
    case PictogramRole::id:
        return item.id;
    case PictogramRole::allowUserMarker:
        return item.allowUserMarker;
    case PictogramRole::activated:
        return item.activated;
    }
    return {};
}

void Pictograms::setPictograms(std::vector<workflow::Pictogram> pictograms) {
    std::vector<PictogramItem> rows;
    rows.reserve(pictograms.size());
    for (workflow::Pictogram& pictogram : pictograms) {
        // Braced initialisers run left to right, so the path is built from the name before the
        // next line moves the name away. The name "chest" gives the Qt resource path
        // ":/pictograms/chest.svg" and the id "chest".
        rows.push_back({":/pictograms/" + pictogram.filename + ".svg",
                        std::move(pictogram.filename), pictogram.allowUserMarker, false});
    }
    setItems(std::move(rows));
    if (!items.empty()) {
        activate(0);
    }
    emit pictogramsChanged();
}

void Pictograms::activate(int index) {
    // With no rows every index is refused here, 0 included.
    if (index < 0 || index >= rowCount()) {
        return;
    }
    // A copy, so the comparisons below still read the chosen row if a slot run by one of the
    // signals replaces the rows.
    const PictogramItem chosen = items[static_cast<std::size_t>(index)];
    for (std::size_t row = 0; row < items.size(); ++row) {
        // Rows are matched by id and not by position, so rows that share the chosen id are
        // activated together.
        const bool activated = items[row].id == chosen.id;
        if (items[row].activated != activated) {
            items[row].activated = activated;
            notifyChanged(static_cast<int>(row), {static_cast<int>(PictogramRole::activated)});
        }
    }
    if (currentID_ != chosen.id) {
        // Stored before the signal, so a slot that reads the property back gets the new value.
        currentID_ = chosen.id;
        emit currentIDChanged(currentID_);
    }
    if (currentIcon_ != chosen.icon) {
        currentIcon_ = chosen.icon;
        emit currentIconChanged(currentIcon_);
    }
    if (allowUserMarker_ != chosen.allowUserMarker) {
        allowUserMarker_ = chosen.allowUserMarker;
        emit allowUserMarkerChanged(allowUserMarker_);
    }
}

} // namespace qov::model

#include "moc_Pictograms.cpp"
