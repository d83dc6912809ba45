#pragma once

// The workflow loaded now, for the user interface: its title, application, pictograms and
// needles, and its worksheet pages as rows with the model that drives each.

#include "core/enums/types/WorkflowEnums.h"
#include "gui/listmodel/Vector.h"
#include "gui/workflow/Workflow.h"

#include <QString>
#include <QVariant>

#include <map>
#include <utility>
#include <vector>

namespace qov::model {

enum class WorksheetRolesEnum : int {
    qmlFile = 257,
    subModel,
    sharingModel,
    buttonFile,
    holdsCaptures
};

class Workflow : public Vector<std::pair<workflow::Page, QObject*>, WorksheetRolesEnum> {
    Q_OBJECT
    Q_PROPERTY(QString workflowTitle READ workflowTitle NOTIFY workflowTitleChanged)
    Q_PROPERTY(QString application READ application NOTIFY applicationChanged)
    Q_PROPERTY(bool workflowActive READ workflowActive NOTIFY workflowActiveChanged)

public:
    using WorkflowPtr = workflow::WorkflowPtr;

    explicit Workflow(QObject* parent = nullptr);
    ~Workflow() override;

    /// One row per page kind that has a model, in page order; a missing kind is logged.
    void setModels(std::map<workflow::Page, QObject*> models, QVariant sharingModel);

    QString workflowTitle() const { return workflowTitle_; }
    QString application() const { return application_; }
    bool workflowActive() const { return workflowActive_; }

    QHash<int, QByteArray> roleNames() const override;

signals:
    void workflowChanged(WorkflowPtr workflow);
    void workflowActiveChanged(bool active);
    void workflowTitleChanged(QString title);
    void applicationChanged(QString application);
    void pictogramsChanged(std::vector<workflow::Pictogram> pictograms);
    void needlesChanged(std::vector<QString> needles);

public slots:
    void workflowLoaded(WorkflowPtr workflow);
    /// Leaves the title, the rows and the workflow; clears what scanning uses.
    void deactivateWorkflow();
    void onUnloadWorkflow();

protected:
    QVariant roleData(const std::pair<workflow::Page, QObject*>& item,
                      WorksheetRolesEnum role) const override;

private:
    void setCurrent(const WorkflowPtr& workflow);
    void setApplication(const QString& application);
    void setActive(bool active);

    std::map<workflow::Page, QObject*> models_;
    QVariant sharingModel_;
    QString workflowTitle_;
    QString application_;
    bool workflowActive_ = false;
};

} // namespace qov::model
