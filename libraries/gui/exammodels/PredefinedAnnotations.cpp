/*
 * Offers the annotation texts of one cloud bundle as a list of categories, each row carrying its
 * own list of texts and a search filter over it. examSessionStarted and setAnnotationBundles
 * choose the bundle and rebuild the rows; toggleSelection then either emits a text at once or
 * changes the pick in a linked category, from which updateLinkedLabel composes the joint label.
 * The models behind a row have no QObject parent, so rows dropped from the list must go through
 * release.
 */
#include "gui/exammodels/PredefinedAnnotations.h"

#include <QRegularExpression>
#include <QStringList>

namespace qov::model {

AnnotationsList::AnnotationsList(std::vector<AnnotationItem> rows, QObject* parent)
    : Vector(parent) {
    // Set directly, without model signals, since no view can be attached during construction.
    items = std::move(rows);
}

QHash<int, QByteArray> AnnotationsList::roleNames() const {
    return {{static_cast<int>(AnnotationRole::annotationID), "annotationID"},
            {static_cast<int>(AnnotationRole::label), "label"},
            {static_cast<int>(AnnotationRole::selected), "selected"}};
}

QVariant AnnotationsList::roleData(const AnnotationItem& item, AnnotationRole role) const {
    switch (role) {
    case AnnotationRole::annotationID:
        return item.annotationID;
    case AnnotationRole::label:
        return item.label;
    case AnnotationRole::selected:
        return item.selected;
    }
    return {};
}

// Works like a radio group: with ID 1 selected, selectOnly(2, true) changes and signals just the
// items 1 and 2. An ID that is not in the list clears the selection.
void AnnotationsList::selectOnly(int annotationID, bool select) {
    for (std::size_t i = 0; i < items.size(); ++i) {
        const bool now = select && items[i].annotationID == annotationID;
        if (items[i].selected != now) {
            items[i].selected = now;
            notifyChanged(static_cast<int>(i), {static_cast<int>(AnnotationRole::selected)});
        }
    }
}

void AnnotationsList::clearSelection() {
    // With select false the ID plays no part, so 0 does not single out a text.
    selectOnly(0, false);
}

PredefinedAnnotations::PredefinedAnnotations(const PropertyQt<cloud::AnnotationBundlesPtr>& bundles,
                                             QObject* parent)
    : Vector(parent), bundles_(bundles.get()) {
    qRegisterMetaType<ExamPtr>("ExamPtr");
    cloud::registerCloudTypes();
    bundles.connectByName(this, "setAnnotationBundles", {"cloud::AnnotationBundlesPtr"});
}

PredefinedAnnotations::~PredefinedAnnotations() {
    release(items);
}

void PredefinedAnnotations::release(std::vector<AnnotationCategory>& rows) {
    for (AnnotationCategory& row : rows) {
        // deleteLater keeps the models alive until control returns to the event loop, so callers
        // further up the stack can finish with them. The pointers left in the rows must not be
        // used after that.
        row.filter->deleteLater();
        row.annotations->deleteLater();
    }
}

QHash<int, QByteArray> PredefinedAnnotations::roleNames() const {
    return {{static_cast<int>(AnnotationCategoryRole::categoryID), "categoryID"},
            {static_cast<int>(AnnotationCategoryRole::linked), "linked"},
            {static_cast<int>(AnnotationCategoryRole::annotations), "annotations"}};
}

QVariant PredefinedAnnotations::roleData(const AnnotationCategory& item,
                                         AnnotationCategoryRole role) const {
    switch (role) {
    case AnnotationCategoryRole::categoryID:
        return item.categoryID;
    case AnnotationCategoryRole::linked:
        return item.linked;
    case AnnotationCategoryRole::annotations:
        // Hands out the filter and not the list behind it, so a view's row numbers may differ from
        // the annotation IDs.
        return QVariant::fromValue(static_cast<QSortFilterProxyModel*>(item.filter));
    }
    return {};
}

void PredefinedAnnotations::rebuild() {
    setLinkedLabel(QString());
    const cloud::AnnotationBundle* bundle = nullptr;
    // Application and institution must both be known; the first bundle matching both is used, and
    // without one the list becomes empty.
    if (bundles_ && !application_.isEmpty() && institution_) {
        for (const cloud::AnnotationBundle& each : *bundles_) {
            if (each.exam_type == application_ && each.institution == *institution_) {
                bundle = &each;
                break;
            }
        }
    }
    std::vector<AnnotationCategory> rows;
    if (bundle) {
        for (std::size_t c = 0; c < bundle->categories.size(); ++c) {
            const cloud::AnnotationBundleCategory& category = bundle->categories[c];
            std::vector<AnnotationItem> texts;
            for (std::size_t t = 0; t < category.labels.size(); ++t) {
                // IDs are positions in the bundle, so the third label has ID 2 whatever the filter
                // hides. They hold until the next rebuild.
                texts.push_back({category.labels[t], static_cast<int>(t), false});
            }
            AnnotationCategory row;
            row.categoryID = static_cast<int>(c);
            row.linked = category.linked;
            row.annotations = new AnnotationsList(std::move(texts));
            row.filter = new QSortFilterProxyModel();
            row.filter->setSourceModel(row.annotations);
            row.filter->setFilterRole(static_cast<int>(AnnotationRole::label));
            rows.push_back(row);
        }
    }
    // The old rows are held until the new ones are in place; releasing them earlier would leave
    // the list pointing at models due for deletion.
    std::vector<AnnotationCategory> old = std::move(items);
    setItems(std::move(rows));
    release(old);
}

void PredefinedAnnotations::examSessionStarted(ExamPtr examPtr, cloud::MaybeID institutionID) {
    setLinkedLabel(QString());
    // The newest session decides. Without an exam or sessions the application is empty, and
    // rebuild then finds no bundle.
    const QString application =
        examPtr && !examPtr->sessions.empty() ? examPtr->sessions.back().application : QString();
    if (application != application_ || institutionID != institution_) {
        application_ = application;
        institution_ = institutionID;
        rebuild();
    }
}

void PredefinedAnnotations::setAnnotationBundles(cloud::AnnotationBundlesPtr annotationBundles) {
    bundles_ = std::move(annotationBundles);
    rebuild();
}

void PredefinedAnnotations::toggleSelection(int categoryID, int annotationID) {
    const auto row = std::find_if(items.begin(), items.end(), [&](const AnnotationCategory& c) {
        return c.categoryID == categoryID;
    });
    if (row == items.end()) {
        return;
    }
    const std::vector<AnnotationItem>& texts = row->annotations->rows();
    const auto text = std::find_if(texts.begin(), texts.end(), [&](const AnnotationItem& item) {
        return item.annotationID == annotationID;
    });
    // An ordinary category keeps no selection: the text is emitted and forgotten, while unknown
    // IDs and empty labels are ignored.
    if (!row->linked) {
        if (text != texts.end() && !text->label.isEmpty()) {
            emit labelAdded(text->label);
        }
        return;
    }
    // Picking the selected text again unselects it, picking another replaces it, and an unknown ID
    // clears the category.
    row->annotations->selectOnly(annotationID, text != texts.end() && !text->selected);
    updateLinkedLabel();
}

void PredefinedAnnotations::clearSelection() {
    for (const AnnotationCategory& row : items) {
        row.annotations->clearSelection();
    }
    setLinkedLabel(QString());
}

void PredefinedAnnotations::updateLinkedLabel() {
    QStringList picks;
    for (const AnnotationCategory& row : items) {
        for (const AnnotationItem& item : row.annotations->rows()) {
            if (item.selected) {
                if (!item.label.isEmpty()) {
                    picks << item.label;
                }
                // selectOnly leaves at most one pick per category, so the search can stop here.
                // Picks "Left" in the first and "Apex" in the third category give "Left Apex".
                break;
            }
        }
    }
    setLinkedLabel(picks.join(' '));
}

void PredefinedAnnotations::setLinkedLabel(const QString& text) {
    if (text != linkedLabel_) {
        linkedLabel_ = text;
        emit linkedLabelChanged(linkedLabel_);
    }
}

void PredefinedAnnotations::setSearchText(QString pattern) {
    if (pattern == searchText_) {
        return;
    }
    searchText_ = std::move(pattern);
    emit searchTextChanged(searchText_);
    // The typed text is matched literally, anywhere in the label.
    const QRegularExpression expression(QRegularExpression::escape(searchText_),
                                        QRegularExpression::CaseInsensitiveOption);
    // Escaping makes "a.c" find "A.C view" but not "abc"; an empty text yields an expression that
    // matches every label.
    for (const AnnotationCategory& row : items) {
        row.filter->setFilterRegularExpression(expression);
    }
}

} // namespace qov::model

#include "moc_PredefinedAnnotations.cpp"
