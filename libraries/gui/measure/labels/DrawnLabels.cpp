/*
 * Keeps the rows of labels shown over the images and exposes them to QML, with a filter for each
 * context. Both ways of adding a label build a LabelInfo and go through addOrUpdateLabel(), which
 * refreshes the row with the same key or adds a new one. Removal goes the other way through
 * removeEach(), which picks rows by context or by id.
 */
#include "gui/measure/labels/DrawnLabels.h"

#include "gui/listmodel/ValueFilter.h"

#include <QMetaType>

#include <utility>

namespace qov::measure {

namespace {

/// The QObject a QML value holds: a pointer of a QObject-derived type, or anything that
/// converts to QObject*.
QObject* objectOf(const QVariant& value) {
    if (QMetaType::typeFlags(value.userType()) & QMetaType::PointerToQObject) {
        // The variant stores the pointer itself, so constData() is the address of a pointer and
        // needs one more dereference.
        return *static_cast<QObject* const*>(value.constData());
    }
    if (value.userType() == QMetaType::QObjectStar || value.canConvert<QObject*>()) {
        return value.value<QObject*>();
    }
    return nullptr;
}

// Lists the roles whose values differ, for addOrUpdate() to use. Context, id and index are left
// out because they are the key and so are equal in any matched pair.
QVector<int> changedRoles(const LabelInfo& stored, const LabelInfo& fresh) {
    QVector<int> roles;
    const auto note = [&](bool differs, LabelsRoles role) {
        if (differs) {
            roles.append(static_cast<int>(role));
        }
    };
    note(stored.label != fresh.label, LabelsRoles::label);
    note(stored.position != fresh.position, LabelsRoles::position);
    note(stored.avoid != fresh.avoid, LabelsRoles::avoid);
    // Compares the objects' addresses. A stored item that has since been destroyed reads as null
    // and so equals a fresh null.
    note(stored.guiItem.data() != fresh.guiItem.data(), LabelsRoles::guiItem);
    return roles;
}

} // namespace

DrawnLabels::DrawnLabels(QObject* parent)
    : Vector(parent), bColor_(new model::ValueFilter(static_cast<int>(LabelsRoles::context),
                                                     int(ContextTypeQt::BColor), this)),
      spectrum_(new model::ValueFilter(static_cast<int>(LabelsRoles::context),
                                       int(ContextTypeQt::Spectrum), this)) {
    // Registration by name lets queued connections carry the enum as an argument.
    qRegisterMetaType<ContextTypeQt::Enum>();
}

QVariant DrawnLabels::bColor() const {
    return QVariant::fromValue(bColor_);
}

QVariant DrawnLabels::spectrum() const {
    return QVariant::fromValue(spectrum_);
}

// These strings are the names QML delegates bind to, so renaming one breaks its bindings.
QHash<int, QByteArray> DrawnLabels::roleNames() const {
    return {{int(LabelsRoles::labelID), "labelID"}, {int(LabelsRoles::context), "context"},
            {int(LabelsRoles::label), "label"},     {int(LabelsRoles::position), "position"},
            {int(LabelsRoles::avoid), "avoid"},     {int(LabelsRoles::guiItem), "guiItem"}};
}

QVariant DrawnLabels::roleData(const LabelInfo& item, LabelsRoles role) const {
    switch (role) {
    case LabelsRoles::labelID:
        return QVariant::fromValue(item.labelID);
    case LabelsRoles::context:
        return item.context;
    case LabelsRoles::label:
        return item.label;
    case LabelsRoles::position:
        return item.position;
    case LabelsRoles::avoid:
        return item.avoid;
    case LabelsRoles::guiItem:
        // The QPointer clears itself when the item is destroyed, and the role then gives an
        // invalid variant instead of a dangling pointer.
        return item.guiItem ? QVariant::fromValue(item.guiItem.data()) : QVariant();
    }
    return {};
}

void DrawnLabels::newLabel(ContextTypeQt::Enum type, QUuid id, int index, QString label,
                           QLineF linePixels) {
    // The line's start becomes the label's position and its end the point to avoid.
    addOrUpdateLabel(
        {type, id, index, nullptr, std::move(label), linePixels.p1(), linePixels.p2()});
}

void DrawnLabels::newLabelObject(ContextTypeQt::Enum type, QUuid id, QVariant guiItem,
                                 QString label, QPointF posPixels) {
    // The index is fixed at 0, so a second call with the same context and id updates the first
    // row, as it would one from newLabel() with index 0. A value holding no QObject still makes a
    // row, with a null item.
    addOrUpdateLabel({type, id, 0, objectOf(guiItem), std::move(label), posPixels, posPixels});
}

void DrawnLabels::addOrUpdateLabel(LabelInfo info) {
    addOrUpdate(
        std::move(info),
        [](const LabelInfo& stored, const LabelInfo& fresh) {
            return stored.context == fresh.context && stored.labelID == fresh.labelID &&
                   stored.index == fresh.index;
        },
        changedRoles);
}

template <class Matches>
void DrawnLabels::removeEach(Matches&& matches) {
    // One removal per row, so views can animate each label away.
    for (int row = 0; row < static_cast<int>(items.size());) {
        if (matches(items[static_cast<std::size_t>(row)])) {
            // The row number stays put after a removal because the next label slides into it. With
            // contexts A, B, A, clearing A removes row 0, passes B at row 0, then removes row 1.
            removeItems(row, row);
        } else {
            ++row;
        }
    }
}

void DrawnLabels::clear(ContextTypeQt::Enum type) {
    removeEach([type](const LabelInfo& info) { return info.context == type; });
}

// Takes away each label of the id, whatever its index, in both contexts.
void DrawnLabels::removeLabel(QUuid id) {
    removeEach([&id](const LabelInfo& info) { return info.labelID == id; });
}

} // namespace qov::measure

#include "moc_DrawnLabels.cpp"
