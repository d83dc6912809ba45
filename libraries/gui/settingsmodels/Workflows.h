#pragma once

// Every known workflow, marked by whether the current probe can activate it and is allowed
// to run it; the activatable ones as a searchable list sorted by title; a choice becomes
// the request to load the workflow's application for the probe.

#include "gui/application/Catalogue.h"
#include "gui/demo/DemoInfo.h"
#include "gui/listmodel/ValueFilter.h"
#include "gui/listmodel/Vector.h"
#include "gui/records/ProbeRef.h"
#include "gui/settingsmodels/ResultInfo.h"
#include "gui/workflow/WorkflowList.h"

#include <QSortFilterProxyModel>
#include <QUuid>
#include <QVariant>

namespace qov::model {

class Workflows : public Vector<ResultInfo, int> {
    Q_OBJECT
    Q_PROPERTY(QVariant sortedFiltered READ sortedFiltered NOTIFY sortedFilteredChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)

public:
    using WorkflowPtr = workflow::WorkflowPtr;

    /// Over the process-wide workflow list and application catalogue.
    explicit Workflows(demo::DemosPtr demos, QObject* parent = nullptr);
    Workflows(workflow::WorkflowList workflows, application::Catalogue applications,
              demo::DemosPtr demos, QObject* parent = nullptr);
    ~Workflows() override;

    QVariant sortedFiltered() const;
    QString searchText() const { return searchText_; }

    Q_INVOKABLE void onAction(QString id);

    QHash<int, QByteArray> roleNames() const override;

signals:
    void applicationSelected(bool hasNeedle);
    void loadApplication(WorkflowPtr workflow, QString probeModel, QString probeSerial);
    void applicationNotAllowed();
    void workflowResumed(WorkflowPtr workflow, ProbeRef prb);
    void sortedFilteredChanged(QVariant sortedFiltered);
    void searchTextChanged(QString searchText);

public slots:
    void onAutoSelect(QString application, QString probeSerial, QString probeModel);
    void newProbeDetails(QString probeSerial, QString probeModel);
    /// Finds the trimmed text literally anywhere in a title, in any letter case.
    void setSearchText(QString search);
    void onUpdateAllowedWorkflows(demo::DemosPtr demosPtr);
    void resumeWorkflow(QString application, QUuid workflowID, ProbeRef prb);

protected:
    QVariant roleData(const ResultInfo& item, int role) const override;

private:
    WorkflowPtr workflowOf(const QString& key) const;
    bool canActivate(const QString& key) const;
    bool allowed(const QString& key) const;
    void refresh(bool activation);
    bool activate(const QString& key);

    workflow::WorkflowList workflows_;
    application::Catalogue applications_;
    QString probeSerial_;
    QString probeModel_;
    demo::DemosPtr demos_;
    QString searchText_;
    QSortFilterProxyModel* sortedFiltered_;
};

} // namespace qov::model
