/*
 * Mirrors one text into a label of the target model, under an id fixed for the tracker's lifetime.
 * Text changes go through setInputText() to synchronise(), which adds, updates or removes the
 * label. In the other direction, resets and row removals in the model are reported as
 * trackedItemRemoved().
 */
#include "gui/capturemodels/LabelTracker.h"

#include "core/log/Log.h"

namespace qov::model {

LabelTracker::LabelTracker(GlobalLabels* target, LabelType type, QObject* parent)
    : QObject(parent), target_(target), type_(type) {
    if (target == nullptr) {
        QOV_LOG(warn) << "No target model set, no label will be tracked";
        return;
    }
    connect(target, &QAbstractItemModel::modelReset, this, &LabelTracker::onModelReset);
    connect(target, &QAbstractItemModel::rowsRemoved, this, &LabelTracker::onRowsRemoved);
    synchronise();
}

LabelTracker::LabelTracker(GlobalLabels* target, LabelType type, const PropertyQt<QString>& text,
                           QObject* parent)
    : LabelTracker(target, type, parent) {
    setInputText(text.get());
    text.connect(this, "setInputText", {"QString"});
}

void LabelTracker::setInputText(QString text) {
    // After a removal from outside, setting the same text again therefore does not bring the label
    // back; a different text does.
    if (text == text_) {
        return;
    }
    text_ = std::move(text);
    synchronise();
}

void LabelTracker::synchronise() {
    // The QPointer becomes null when the model is destroyed, so the tracker may outlive it.
    if (target_.isNull()) {
        return;
    }
    if (text_.isEmpty()) {
        target_->removeLabel(id_);
    } else {
        target_->addOrUpdateLabel(id_, text_, type_);
    }
}

void LabelTracker::onModelReset() {
    emit trackedItemRemoved();
}

void LabelTracker::onRowsRemoved(QModelIndex, int, int) {
    // The row numbers do not tell whose label went, so the id is looked up. A removal made by
    // synchronise() for an empty text is reported this way too.
    if (!target_.isNull() && !target_->exists(id_)) {
        emit trackedItemRemoved();
    }
}

} // namespace qov::model

#include "moc_LabelTracker.cpp"
