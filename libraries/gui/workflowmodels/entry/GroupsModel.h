#pragma once

// The group instances of the exam (the first lesion, the second lesion): created on request,
// named from the workflow's group texts, with at most one active instance.

#include "core/exam/Exam.h"
#include "core/exam/ExamMetaTypes.h"
#include "gui/workflow/Workflow.h"

#include <QObject>
#include <QString>

#include <map>
#include <utility>
#include <vector>

namespace qov {

/// The active group instance by its tag; at most one entry.
using ActiveGroups = std::map<QString, exam::Group>;

class GroupsModel : public QObject {
    Q_OBJECT

public:
    explicit GroupsModel(QObject* parent = nullptr);

    void setWorkflow(workflow::WorkflowPtr workflow);
    /// Takes the exam's group list; a null exam empties it. Clears the active group.
    void setExam(ExamPtr exam);
    /// Creates the instance when it is new (announced by `addGroup`) and makes it the only
    /// active one.
    void activateGroup(exam::GroupRef group);
    void deactivateGroup(QString tag);
    /// Announces only when something was active.
    void clearActiveGroups();
    /// Announces in every case.
    void resetActiveGroups();

    const std::vector<exam::Group>& groups() const { return groups_; }
    const ActiveGroups& activeGroups() const { return active_; }

signals:
    void activeGroupsChanged(std::map<QString, exam::Group> activeGroups);
    void addGroup(exam::Group newGroup);

private:
    void clearAndAnnounce();

    workflow::WorkflowPtr workflow_;
    ActiveGroups active_;
    std::map<QString, std::pair<QString, QString>> texts_; ///< text and short text per tag
    std::vector<exam::Group> groups_;
};

} // namespace qov

Q_DECLARE_METATYPE(qov::ActiveGroups)
