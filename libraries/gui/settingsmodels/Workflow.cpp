/*
 * Lists the worksheet pages with their models and announces the loaded workflow's title,
 * application, pictograms and needles through signals. setModels fills the rows and does not
 * depend on the workflow state. Loading and unloading both go through setCurrent, which takes a
 * null workflow as none, while deactivateWorkflow clears only part of that state. Title,
 * application and the active flag are announced on change only; the pictograms and needles are
 * sent each time.
 */
#include "gui/settingsmodels/Workflow.h"

#include "core/enums/Names.h"
#include "core/log/Log.h"
#include "gui/records/PageQmlFile.h"
#include "gui/workflow/MetaTypes.h"

#include <QCoreApplication>

namespace qov::model {

namespace {

using workflow::Page;

// The static initialiser runs once, even with several models or threads; queued connections can
// carry these types only after registration.
void registerWorkflowModelTypes() {
    static const bool registered = [] {
        workflow::registerTypes();
        qRegisterMetaType<std::vector<workflow::Pictogram>>("std::vector<workflow::Pictogram>");
        qRegisterMetaType<std::vector<QString>>("std::vector<QString>");
        return true;
    }();
    (void)registered;
}

} // namespace

Workflow::Workflow(QObject* parent) : Vector(parent) {
    registerWorkflowModelTypes();
}

Workflow::~Workflow() = default;

void Workflow::setModels(std::map<workflow::Page, QObject*> models, QVariant sharingModel) {
    sharingModel_ = std::move(sharingModel);
    models_ = std::move(models);
    std::vector<std::pair<Page, QObject*>> rows;
    if (!models_.empty()) {
        // Rows follow the order of the Page values, and a page without a model is logged and left
        // out. An empty map skips the loop, so clearing the models logs no errors.
        for (const Page page : enums::values<Page>()) {
            const auto it = models_.find(page);
            if (it == models_.end()) {
                QOV_LOG(error) << "Could not find model for page type " << enums::toString(page);
            } else {
                rows.emplace_back(page, it->second);
            }
        }
    }
    setItems(std::move(rows));
}

QHash<int, QByteArray> Workflow::roleNames() const {
    using R = WorksheetRolesEnum;
    return {{int(R::qmlFile), "qmlFile"},
            {int(R::subModel), "subModel"},
            {int(R::sharingModel), "sharingModel"},
            {int(R::buttonFile), "buttonFile"},
            {int(R::holdsCaptures), "holdsCaptures"}};
}

QVariant Workflow::roleData(const std::pair<workflow::Page, QObject*>& item,
                            WorksheetRolesEnum role) const {
    switch (role) {
    case WorksheetRolesEnum::qmlFile:
        return workflow::pageQmlFile(item.first);
    case WorksheetRolesEnum::subModel:
        return QVariant::fromValue(item.second);
    case WorksheetRolesEnum::sharingModel:
        return sharingModel_;
    case WorksheetRolesEnum::buttonFile:
        if (item.first == Page::patient) {
            return QStringLiteral("worksheet/WorklistButton.qml");
        }
        if (item.first == Page::review) {
            return QStringLiteral("worksheet/TrashButton.qml");
        }
        return {};
    case WorksheetRolesEnum::holdsCaptures:
        return item.first == Page::review;
    }
    return {};
}

// A null workflow is logged and then handled like an unload.
void Workflow::workflowLoaded(WorkflowPtr workflow) {
    if (!workflow) {
        QOV_LOG(error) << "Null pointer given to Workflow::workflowLoaded";
    }
    setCurrent(workflow);
}

void Workflow::onUnloadWorkflow() {
    setCurrent(nullptr);
}

// Keeps the title and sends no workflowChanged, unlike onUnloadWorkflow.
void Workflow::deactivateWorkflow() {
    setApplication(QString());
    setActive(false);
    emit pictogramsChanged({});
    emit needlesChanged({});
}

void Workflow::setCurrent(const WorkflowPtr& workflow) {
    // The temporary from toUtf8() lives until translate() returns, so the pointer stays valid. The
    // translated text is what gets compared and kept.
    const QString title = QCoreApplication::translate(
        "workflow naming", workflow ? workflow->title.toUtf8().constData() : "");
    if (title != workflowTitle_) {
        workflowTitle_ = title;
        emit workflowTitleChanged(workflowTitle_);
    }
    setApplication(workflow ? workflow->application : QString());
    emit pictogramsChanged(workflow ? workflow->pictograms : std::vector<workflow::Pictogram>());
    emit needlesChanged(workflow ? workflow->needles : std::vector<QString>());
    if (workflow) {
        QOV_LOG(info) << "Loaded workflow '" << workflow->id.toString().toStdString()
                      << "', application '" << workflow->application.toStdString() << "'";
    } else {
        QOV_LOG(info) << "Workflow closed";
    }
    emit workflowChanged(workflow);
    // Comes last, so that slots on workflowActiveChanged find the title and application already
    // updated.
    setActive(workflow != nullptr);
}

// The member is set before the signal, so a slot reading the application gets the new value.
void Workflow::setApplication(const QString& application) {
    if (application != application_) {
        application_ = application;
        emit applicationChanged(application_);
    }
}

void Workflow::setActive(bool active) {
    if (active != workflowActive_) {
        workflowActive_ = active;
        emit workflowActiveChanged(active);
    }
}

} // namespace qov::model

#include "moc_Workflow.cpp"
