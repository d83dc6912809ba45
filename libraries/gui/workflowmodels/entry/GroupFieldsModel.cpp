/*
 * Manages a page of forms: a general one first, then one for each group instance that has
 * measurements in the exam and fields in the workflow. A new workflow or a changed set of used
 * groups leads to rebuild, which reuses existing rows by position. Answers from every form pass
 * through answered, which lets the other forms apply their conditions before the answer leaves the
 * page. With two or more rows, toggling opens at most one; a single row stays open.
 */
#include "gui/workflowmodels/entry/GroupFieldsModel.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>

namespace qov {

namespace {

bool inUse(const exam::Exam& exam, const exam::Group& group) {
    for (const exam::Session& session : exam.sessions) {
        for (const exam::Measurement& measurement : session.measurements) {
            // Tag and index must both match, and one measurement outside its session's trash is
            // enough. A group whose measurements are all in the trash is not in use.
            if (measurement.group && measurement.group->tag == group.tag &&
                measurement.group->index == group.index &&
                std::find(session.trash.begin(), session.trash.end(), measurement.id) ==
                    session.trash.end()) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

GroupFieldsModel::GroupFieldsModel(exam::FieldCategory category, QString title, QObject* parent)
    : Vector(parent), category_(category), title_(std::move(title)) {
    // The page starts with one open, untitled form without a group; the first rebuild with a
    // workflow gives it its title.
    items.push_back(makeRow(QString(), boost::none, true));
}

GroupFieldsModel::~GroupFieldsModel() = default;

QHash<int, QByteArray> GroupFieldsModel::roleNames() const {
    return {
        {displayTextRole, "displayText"}, {fieldModelRole, "fieldModel"}, {isOpenRole, "isOpen"}};
}

QVariant GroupFieldsModel::roleData(const GroupDef& item, int role) const {
    switch (role) {
    case displayTextRole:
        return item.title;
    case fieldModelRole:
        // The view gets a plain pointer, while the row keeps ownership of the form.
        return QVariant::fromValue(static_cast<QObject*>(item.fieldModel.get()));
    case isOpenRole:
        return item.isOpen;
    default:
        return {};
    }
}

GroupDef GroupFieldsModel::makeRow(QString title, boost::optional<exam::GroupRef> group,
                                   bool open) {
    std::unique_ptr<FieldModel, DeferredDelete> model(
        new FieldModel(category_, std::move(group), nullptr));
    // The exam first: building the form applies its conditions to the stored answers.
    model->setExam(exam_);
    model->setWorkflow(workflow_);
    connect(model.get(), &FieldModel::updateField, this,
            [this, source = model.get()](exam::FieldCategory category, const QString& key,
                                         const QVariant& value) {
                answered(source, category, key, value);
            });
    connect(this, &GroupFieldsModel::examLoaded, model.get(), &FieldModel::examLoaded);
    connect(this, &GroupFieldsModel::examEnded, model.get(), &FieldModel::examEnded);
    return {std::move(title), std::move(model), open};
}

void GroupFieldsModel::answered(const FieldModel* source, exam::FieldCategory category,
                                const QString& key, const QVariant& value) {
    // Applying rules can reach the exam and, through it, this page's rows: walk a copy.
    std::vector<QPointer<FieldModel>> others;
    for (const GroupDef& row : items) {
        // The sender has already applied its own rules in setField. A QPointer turns null if its
        // form is deleted during the walk.
        if (row.fieldModel.get() != source) {
            others.emplace_back(row.fieldModel.get());
        }
    }
    for (const QPointer<FieldModel>& form : others) {
        if (form) {
            // If this hides a row, the form emits its clear value, which comes back through this
            // method and reaches the remaining forms. Such clear values leave the page before the
            // answer that caused them.
            form->answeredElsewhere(key, value.toString());
        }
    }
    emit updateField(category, key, value);
}

void GroupFieldsModel::setWorkflow(workflow::WorkflowPtr workflow) {
    const bool same = sameWorkflow(workflow_, workflow);
    workflow_ = std::move(workflow);
    if (!same) {
        rebuild();
    }
}

void GroupFieldsModel::setExam(ExamPtr exam) {
    exam_ = std::move(exam);
    // Every form gets the exam even when the groups are unchanged, because the getters read values
    // from it.
    for (GroupDef& row : items) {
        row.fieldModel->setExam(exam_);
    }
    std::vector<exam::Group> used;
    if (exam_) {
        for (const exam::Group& group : exam_->groups) {
            if (inUse(*exam_, group)) {
                used.push_back(group);
            }
        }
    }
    // Exam updates that leave the used groups alone stop here, so the rows and their open state
    // are untouched.
    if (used == groupsInUse_) {
        return;
    }
    groupsInUse_ = std::move(used);
    rebuild();
}

void GroupFieldsModel::rebuild() {
    if (!workflow_) {
        if (!items.empty()) {
            setItems({});
        }
        return;
    }
    QString remembered;
    // A single row is open by rule, not by choice, so only a page with several rows has an open
    // title worth keeping.
    if (items.size() >= 2) {
        const auto open = std::find_if(items.begin(), items.end(),
                                       [](const GroupDef& row) { return row.isOpen; });
        if (open != items.end()) {
            remembered = open->title;
        }
    }

    struct Entry {
        QString title;
        boost::optional<exam::GroupRef> group;
    };
    std::vector<Entry> entries{{QCoreApplication::translate("report", "General"), boost::none}};
    const auto& fields = category_ == exam::FieldCategory::indications ? workflow_->indications
                                                                       : workflow_->impressions;
    for (const exam::Group& group : groupsInUse_) {
        const bool declared =
            std::any_of(workflow_->groups.begin(), workflow_->groups.end(),
                        [&](const workflow::Group& g) { return g.tag == group.tag; });
        const bool hasFields = std::any_of(fields.begin(), fields.end(), [&](const auto& f) {
            return f.group && *f.group == group.tag;
        });
        // A group needs a declaration in the workflow and at least one field in this page's
        // category; otherwise its form would be empty or unknown to the workflow.
        if (declared && hasFields) {
            entries.push_back({group.name(), group.ref()});
        }
    }

    auto isOpen = [&](const Entry& entry) {
        // If the open group disappears and only the general row is left, that row opens. If
        // several rows remain and none has the remembered title, all are closed.
        return entries.size() == 1 || entry.title == remembered;
    };
    // New rows and their forms are complete before the insertion begins.
    std::vector<GroupDef> fresh;
    // Only positions beyond the current rows need new forms: with 2 rows and 4 entries, entries 2
    // and 3 are built here and handed out in that order through next.
    for (std::size_t k = items.size(); k < entries.size(); ++k) {
        fresh.push_back(makeRow(entries[k].title, entries[k].group, isOpen(entries[k])));
    }
    std::size_t next = 0;
    updateItems(
        entries,
        [&](GroupDef& row, const Entry& entry) {
            // A reused row may now stand for another group, so its form is switched over; setGroup
            // does nothing when group and workflow are unchanged.
            row.fieldModel->setGroup(entry.group, workflow_);
            QVector<int> roles;
            if (row.title != entry.title) {
                row.title = entry.title;
                roles << displayTextRole;
            }
            if (row.isOpen != isOpen(entry)) {
                row.isOpen = isOpen(entry);
                roles << isOpenRole;
            }
            return roles;
        },
        [&](const Entry&) { return std::move(fresh[next++]); });
}

void GroupFieldsModel::toggleGroup(QString title) {
    const bool several = items.size() >= 2;
    for (std::size_t k = 0; k < items.size(); ++k) {
        GroupDef& row = items[k];
        // With rows A (open) and B, toggling B opens B and closes A, and toggling B again closes
        // both. A title that matches no row closes them all.
        const bool open = several ? (row.title == title ? !row.isOpen : false) : true;
        if (open != row.isOpen) {
            row.isOpen = open;
            notifyChanged(static_cast<int>(k), {isOpenRole});
        }
    }
}

} // namespace qov

#include "moc_GroupFieldsModel.cpp"
