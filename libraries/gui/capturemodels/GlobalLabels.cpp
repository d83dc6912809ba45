/*
 * Manages the rows of a Qt list model of text labels, looked up by id, and keeps their positions
 * within the image area. New labels get a free grid cell from placeNew(); moves and resizes pass
 * through keepInside(), which notifies views when the position really changes. The grid and the
 * clamping depend on the image area and the default label size, so a change of either runs
 * keepAllInside() over the rows.
 */
#include "gui/capturemodels/GlobalLabels.h"

#include "gui/capturemodels/Placement.h"
#include "gui/process/overlay/OverlayUnit.h"
#include "gui/records/QtEnums.h"

#include <algorithm>
#include <utility>

namespace qov::model {

GlobalLabels::GlobalLabels(QObject* parent) : Vector(parent) {
    // Registers the type under its name, so that it can be carried in a QVariant and in signals
    // looked up by name.
    qRegisterMetaType<LabelType>(QtEnumName<LabelType>::value);
}

QHash<int, QByteArray> GlobalLabels::roleNames() const {
    // The numbers must match GlobalLabelRole, which starts at 257, one past Qt::UserRole. Views
    // address the data by these names.
    return {{257, "labelID"}, {258, "label"}, {259, "position"}, {260, "type"}};
}

QVariant GlobalLabels::roleData(const GlobalLabel& item, GlobalLabelRole role) const {
    switch (role) {
    case GlobalLabelRole::labelID:
        return item.id;
    case GlobalLabelRole::label:
        return item.label;
    case GlobalLabelRole::position:
        return item.position;
    case GlobalLabelRole::type:
        return toQt(item.type);
    }
    return {};
}

void GlobalLabels::clear() {
    setItems({});
}

QPointF GlobalLabels::placeNew() const {
    const double w = defaultLabelSize_.width();
    const double h = defaultLabelSize_.height();
    const double areaHeight = imageArea_.height();
    // Without usable sizes there is no grid, and a zero width or height would be a divisor below.
    // The label starts at the origin and is moved by keepAllInside() once both sizes are known.
    if (!positive(defaultLabelSize_) || !positive(imageArea_)) {
        return {0.0, 0.0};
    }
    std::vector<std::pair<int, int>> occupied;
    occupied.reserve(items.size());
    for (const GlobalLabel& label : items) {
        // Positions are label centres with y growing downwards, while rows count from the bottom.
        // With cells of 100 by 20 in an area 100 high, a label at (50, 90) occupies column 0, row
        // 0.
        occupied.emplace_back(process::nearestInt((label.position.x() - w / 2) / w),
                              process::nearestInt((areaHeight - label.position.y() - h / 2) / h));
    }
    // Pairs sort by column and then row, the same order in which the cells are filled, so one pass
    // finds the first gap.
    std::sort(occupied.begin(), occupied.end());
    const int columns = std::max(1, process::nearestInt(imageArea_.width() / w));
    const int rows = std::max(1, process::nearestInt(areaHeight / h));
    std::pair<int, int> cell{0, 0};
    for (const auto& taken : occupied) {
        // Already passed: a second label in the same cell, or one with a negative cell number.
        if (taken < cell) {
            continue;
        }
        // The next occupied cell lies further on, so the current one is free. With (0,0), (0,1)
        // and (1,0) taken and five rows, the result is (0,2).
        if (taken != cell) {
            break;
        }
        cell = cell.second + 1 < rows ? std::make_pair(cell.first, cell.second + 1)
                                      : std::make_pair(cell.first + 1, 0);
    }
    // The grid is full, so the new label starts over in the first cell, on top of what is there.
    if (cell.first >= columns) {
        cell = {0, 0};
    }
    // Back from a cell to its centre: cell (0,1) of the 100 by 20 grid in an area 100 high gives
    // (50, 70).
    return {w * (cell.first + 0.5), areaHeight - h * (cell.second + 0.5)};
}

int GlobalLabels::rowOf(const QUuid& id) const {
    const auto found = std::find_if(items.begin(), items.end(),
                                    [&](const GlobalLabel& label) { return label.id == id; });
    return found == items.end() ? -1 : static_cast<int>(found - items.begin());
}

void GlobalLabels::keepInside(int row, QPointF wanted) {
    GlobalLabel& label = items[static_cast<std::size_t>(row)];
    // Qualified because the member function of the same name hides the free one.
    const QPointF inside = model::keepInside(wanted, label.size, imageArea_);
    if (inside == label.position) {
        return;
    }
    label.position = inside;
    notifyChanged(row, {static_cast<int>(GlobalLabelRole::position)});
}

void GlobalLabels::keepAllInside() {
    // Each of the two setters calls this, so the labels are adjusted as soon as the second size
    // becomes usable, whichever comes first.
    if (!positive(imageArea_) || !positive(defaultLabelSize_)) {
        return;
    }
    for (std::size_t row = 0; row < items.size(); ++row) {
        keepInside(static_cast<int>(row), items[row].position);
    }
}

QUuid GlobalLabels::newLabel(QString text, LabelType type) {
    const QUuid id = QUuid::createUuid();
    appendItem(GlobalLabel(std::move(text), placeNew(), type, id));
    return id;
}

QUuid GlobalLabels::newLabel(QString text) {
    return newLabel(std::move(text), LabelType::type0);
}

void GlobalLabels::resizeLabel(QUuid id, QSizeF size) {
    const int row = rowOf(id);
    if (row < 0) {
        return;
    }
    // Stored first because keepInside() reads it. Size has no role of its own, so views hear of a
    // resize only if the label has to move.
    items[static_cast<std::size_t>(row)].size = size;
    keepInside(row, items[static_cast<std::size_t>(row)].position);
}

void GlobalLabels::removeLabel(QUuid id) {
    const int row = rowOf(id);
    if (row >= 0) {
        removeItems(row, row);
    }
}

void GlobalLabels::moveLabel(QUuid id, QPointF pos) {
    const int row = rowOf(id);
    if (row >= 0) {
        keepInside(row, pos);
    }
}

void GlobalLabels::updateLabel(QUuid id, QString text) {
    const int row = rowOf(id);
    if (row < 0) {
        return;
    }
    items[static_cast<std::size_t>(row)].label = std::move(text);
    notifyChanged(row, {static_cast<int>(GlobalLabelRole::label)});
}

bool GlobalLabels::exists(QUuid id) const {
    return rowOf(id) >= 0;
}

void GlobalLabels::addOrUpdateLabel(QUuid id, QString text, LabelType type) {
    const int row = rowOf(id);
    if (row < 0) {
        // The caller's id is kept, which lets it find the label again later. An existing label
        // keeps its position and size and changes only its text and type.
        appendItem(GlobalLabel(std::move(text), placeNew(), type, id));
        return;
    }
    GlobalLabel& label = items[static_cast<std::size_t>(row)];
    label.label = std::move(text);
    label.type = type;
    notifyChanged(
        row, {static_cast<int>(GlobalLabelRole::label), static_cast<int>(GlobalLabelRole::type)});
}

void GlobalLabels::addOrUpdateLabel(QUuid id, QString text) {
    // Also sets an existing label back to type0.
    addOrUpdateLabel(id, std::move(text), LabelType::type0);
}

std::vector<TextBox> GlobalLabels::captureLabels() const {
    std::vector<TextBox> labels;
    labels.reserve(items.size());
    for (const GlobalLabel& label : items) {
        // The width and height are still -1 for a label whose size was not reported yet.
        labels.push_back(TextBox{label.label, label.size.width(), label.size.height(),
                                 label.position.x(), label.position.y()});
    }
    return labels;
}

void GlobalLabels::setImageArea(QSizeF imageArea) {
    if (imageArea == imageArea_) {
        return;
    }
    imageArea_ = imageArea;
    // Listeners hear of the new area before the labels are moved into it.
    emit imageAreaChanged(imageArea_);
    keepAllInside();
}

void GlobalLabels::setDefaultLabelSize(QSizeF size) {
    if (size == defaultLabelSize_) {
        return;
    }
    defaultLabelSize_ = size;
    emit defaultLabelSizeChanged(defaultLabelSize_);
    keepAllInside();
}

} // namespace qov::model

#include "moc_GlobalLabels.cpp"
