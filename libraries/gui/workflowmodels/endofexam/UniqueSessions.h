#pragma once

// The sessions of an exam sorted into groups that share one set of forms (equal patient,
// indication and impression fields), one choice per group labelled with its applications
// and probes, and the session whose forms are shown for the chosen group.

#include "core/exam/Exam.h"
#include "core/exam/ExamMetaTypes.h"
#include "gui/workflow/MetaTypes.h"
#include "gui/workflow/Workflow.h"

#include <QObject>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <vector>

namespace qov::workflow {

class UniqueSessions : public QObject {
    Q_OBJECT
    Q_PROPERTY(QStringList choices READ choices NOTIFY choicesChanged)
    Q_PROPERTY(int selected READ selected WRITE setSelected NOTIFY selectedChanged)

public:
    /// (application ID, workflow ID) to the workflow, possibly empty.
    using FindWorkflow = std::function<WorkflowPtr(const QString&, const QUuid&)>;
    /// A display name of the session; throws std::runtime_error when it has none.
    using NameOf = std::function<QString(const exam::Session&)>;

    /// Looks workflows up in the workflow list and names in the catalogue.
    explicit UniqueSessions(QObject* parent = nullptr);
    UniqueSessions(FindWorkflow findWorkflow, NameOf applicationName, NameOf probeModelName,
                   QObject* parent = nullptr);
    ~UniqueSessions() override;

    const QStringList& choices() const { return choices_; }
    int selected() const { return selected_; }

    /// Regroups; always ends with one sessionChosen or clearExam.
    void setExam(ExamPtr exam);

signals:
    void clearExam();
    void sessionChosen(exam::Exam exam, exam::Session session, WorkflowPtr workflow);
    void choicesChanged(QStringList choices);
    void selectedChanged(int selected);

public slots:
    /// Ignores the stored value and anything outside the groups.
    void setSelected(int selected);

private:
    struct Group {
        std::vector<QUuid> sessions;
        WorkflowPtr workflow;
    };

    QString label(const Group& group) const;
    void emitSelection();

    FindWorkflow findWorkflow_;
    NameOf applicationName_;
    NameOf probeModelName_;
    std::vector<Group> groups_;
    ExamPtr exam_;
    QStringList choices_;
    int selected_ = 0;
};

} // namespace qov::workflow
