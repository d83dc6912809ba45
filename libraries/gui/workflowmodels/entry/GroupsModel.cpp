/*
 * Keeps the exam's group instances and tracks which one is active. The workflow supplies the names
 * per tag, the exam supplies the starting list, and activation finds an instance by tag and index
 * or else creates and announces it. Set the workflow before activating a new instance, because its
 * names are built from the stored texts at that moment and are not rebuilt later.
 */
#include "gui/workflowmodels/entry/GroupsModel.h"

#include "gui/workflowmodels/entry/FieldModel.h"

#include <QCoreApplication>

#include <algorithm>

namespace qov {

GroupsModel::GroupsModel(QObject* parent) : QObject(parent) {
    registerFormTypes();
}

void GroupsModel::setWorkflow(workflow::WorkflowPtr workflow) {
    workflow_ = std::move(workflow);
    texts_.clear();
    if (!workflow_) {
        return;
    }
    for (const workflow::Group& group : workflow_->groups) {
        texts_[group.tag] = {
            QCoreApplication::translate("workflow group", group.text.c_str()),
            QCoreApplication::translate("workflow group", group.shortText.c_str())};
    }
}

void GroupsModel::setExam(ExamPtr exam) {
    groups_ = exam ? exam->groups : std::vector<exam::Group>();
    if (!active_.empty()) {
        clearAndAnnounce();
    }
}

void GroupsModel::activateGroup(exam::GroupRef ref) {
    const auto found = std::find_if(groups_.begin(), groups_.end(), [&](const exam::Group& g) {
        return g.tag == ref.tag && g.index == ref.index;
    });
    exam::Group instance;
    if (found == groups_.end()) {
        // The index counts from zero but the names count from one: index 1 with the text "Lesion"
        // and the short text "L" gives "Lesion 2" and "L2".
        const auto& [text, shortText] = texts_[ref.tag];
        instance = {QStringLiteral("%1 %2").arg(text).arg(ref.index + 1),
                    QStringLiteral("%1%2").arg(shortText).arg(ref.index + 1), ref.tag, ref.index};
        groups_.push_back(instance);
        emit addGroup(instance);
    } else {
        instance = *found;
    }
    // Activating the instance that is already active emits nothing.
    const auto active = active_.find(ref.tag);
    if (active != active_.end() && active->second.tag == ref.tag &&
        active->second.index == ref.index) {
        return;
    }
    // The old entry goes without a signal of its own, so receivers get one announcement with the
    // new instance and no empty map in between.
    active_.clear();
    active_.emplace(ref.tag, std::move(instance));
    emit activeGroupsChanged(active_);
}

void GroupsModel::deactivateGroup(QString tag) {
    if (active_.erase(tag) > 0) {
        emit activeGroupsChanged(active_);
    }
}

void GroupsModel::clearActiveGroups() {
    if (!active_.empty()) {
        clearAndAnnounce();
    }
}

void GroupsModel::resetActiveGroups() {
    clearAndAnnounce();
}

void GroupsModel::clearAndAnnounce() {
    active_.clear();
    emit activeGroupsChanged(active_);
}

} // namespace qov

#include "moc_GroupsModel.cpp"
