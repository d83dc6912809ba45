/*
 * Lists a capture's stored pictograms by converting each record into a row, with role names and
 * values taken from shared pictogram functions.
 */
#include "gui/capturemodels/PictogramsReadOnly.h"

namespace qov::model {

PictogramsReadOnly::PictogramsReadOnly(QObject* parent) : Vector(parent) {}

QHash<int, QByteArray> PictogramsReadOnly::roleNames() const {
    return pictogramRoleNames();
}

QVariant PictogramsReadOnly::roleData(const Pictogram& item, int role) const {
    return pictogramRoleData(item, role);
}

void PictogramsReadOnly::setPictograms(const std::vector<exam::CapturePictogram>& stored) {
    std::vector<Pictogram> rows;
    rows.reserve(stored.size());
    for (const exam::CapturePictogram& entry : stored) {
        rows.push_back(fromStored(entry));
    }
    // The rows are complete before this call, so the model changes in one step and keeps the
    // stored order.
    setItems(std::move(rows));
}

} // namespace qov::model

#include "moc_PictogramsReadOnly.cpp"
