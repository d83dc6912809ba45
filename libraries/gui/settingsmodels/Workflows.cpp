/*
 * Builds one row per entry of a workflow list that is fixed at construction, and keeps two flags
 * per row in step with the probe details and demo list last reported. New probe details recompute
 * both flags, a new demo list just the allowed one, and a row is announced when its flag flips.
 * The sorted, searchable proxy sits on a filter over the activation flag. Choosing a workflow
 * tests both conditions afresh against the stored probe, then announces the selection ahead of the
 * load request.
 */
#include "gui/settingsmodels/Workflows.h"

#include "core/probe/Serials.h"
#include "gui/application/Paths.h"
#include "gui/workflow/MetaTypes.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>

namespace qov::model {

namespace {

// Starts one above Qt::UserRole, clear of Qt's own roles, and counts up, so canActivateRole is
// 261.
enum WorkflowsRole : int {
    titleRole = 257,
    subtitleRole,
    itemIdRole,
    imageSourceRole,
    canActivateRole,
    iconSourceRole,
    allowedRole,
    applicationRole
};

// The stored text is itself the lookup key, and Qt returns it unchanged when it has no
// translation.
QString translated(const QString& text) {
    return QCoreApplication::translate("workflow naming", text.toUtf8().constData());
}

// The static initialiser runs once per process, however many models are made. Qt needs these types
// registered before it can carry them in queued signals.
void registerWorkflowsTypes() {
    static const bool registered = [] {
        workflow::registerTypes();
        qRegisterMetaType<ProbeRef>("ProbeRef");
        qRegisterMetaType<demo::DemosPtr>("demo::DemosPtr");
        return true;
    }();
    (void)registered;
}

} // namespace

Workflows::Workflows(demo::DemosPtr demos, QObject* parent)
    : Workflows(workflow::workflows(), application::catalogue(), std::move(demos), parent) {}

Workflows::Workflows(workflow::WorkflowList workflows, application::Catalogue applications,
                     demo::DemosPtr demos, QObject* parent)
    : Vector(parent), workflows_(std::move(workflows)), applications_(std::move(applications)),
      demos_(std::move(demos)), sortedFiltered_(new QSortFilterProxyModel(this)) {
    registerWorkflowsTypes();
    // Rows keep this order from here on, so later updates change flags in place. A null workflow
    // still gets a row, with an empty title and both flags false.
    for (const auto& entry : workflows_) {
        ResultInfo row;
        row.itemID = entry.first;
        row.title = entry.second ? entry.second->title : QString();
        const auto application =
            entry.second ? applications_.find(entry.second->application) : applications_.end();
        if (application != applications_.end() && application->second.subtitle) {
            row.subtitle = *application->second.subtitle;
        }
        row.canActivate = canActivate(entry.first);
        row.allowed = allowed(entry.first);
        items.push_back(row);
    }
    auto* activatable = new ValueFilter(canActivateRole, true, this);
    sortedFiltered_->setSourceModel(activatable);
    // The title role gives translated text, so search and sorting work on what the user reads, not
    // on the stored title.
    sortedFiltered_->setFilterRole(titleRole);
    sortedFiltered_->setSortRole(titleRole);
    sortedFiltered_->setDynamicSortFilter(true);
    sortedFiltered_->sort(0, Qt::AscendingOrder);
}

Workflows::~Workflows() = default;

QVariant Workflows::sortedFiltered() const {
    return QVariant::fromValue(sortedFiltered_);
}

Workflows::WorkflowPtr Workflows::workflowOf(const QString& key) const {
    const auto it = workflows_.find(key);
    return it == workflows_.end() ? nullptr : it->second;
}

// Compares the probe model with those the workflow's application lists; the serial plays no part.
// An unknown key or an application absent from the catalogue gives false.
bool Workflows::canActivate(const QString& key) const {
    const WorkflowPtr workflow = workflowOf(key);
    if (!workflow) {
        return false;
    }
    const auto application = applications_.find(workflow->application);
    if (application == applications_.end()) {
        return false;
    }
    const auto& probes = application->second.probes;
    return std::any_of(probes.begin(), probes.end(),
                       [this](const application::Probe& p) { return p.model == probeModel_; });
}

// A probe without a demo serial may run every known workflow. With a demo serial, one demo entry
// must match both the probe model and the workflow's application, so a null list gives false.
bool Workflows::allowed(const QString& key) const {
    const WorkflowPtr workflow = workflowOf(key);
    if (!workflow) {
        return false;
    }
    if (!probe::isDemoSerial(probeSerial_)) {
        return true;
    }
    return demos_ && std::any_of(demos_->begin(), demos_->end(), [&](const demo::DemoInfo& d) {
               return d.model == probeModel_ && d.application == workflow->application;
           });
}

void Workflows::refresh(bool activation) {
    for (std::size_t row = 0; row < items.size(); ++row) {
        ResultInfo& item = items[row];
        if (activation) {
            const bool can = canActivate(item.itemID);
            if (can != item.canActivate) {
                item.canActivate = can;
                notifyChanged(static_cast<int>(row), {canActivateRole});
            }
        } else {
            const bool ok = allowed(item.itemID);
            if (ok != item.allowed) {
                item.allowed = ok;
                notifyChanged(static_cast<int>(row), {allowedRole});
            }
        }
    }
}

void Workflows::newProbeDetails(QString probeSerial, QString probeModel) {
    if (probeSerial == probeSerial_ && probeModel == probeModel_) {
        return;
    }
    probeSerial_ = std::move(probeSerial);
    probeModel_ = std::move(probeModel);
    // Both members must hold the new values before either pass, since allowed reads the model as
    // well as the serial.
    refresh(true);
    refresh(false);
}

void Workflows::onUpdateAllowedWorkflows(demo::DemosPtr demosPtr) {
    demos_ = std::move(demosPtr);
    refresh(false);
}

bool Workflows::activate(const QString& key) {
    if (!allowed(key) || !canActivate(key)) {
        return false;
    }
    const WorkflowPtr workflow = workflowOf(key);
    // The workflow cannot be null here, because allowed gives false for a key without one.
    emit applicationSelected(!workflow->needles.empty());
    emit loadApplication(workflow, probeModel_, probeSerial_);
    return true;
}

void Workflows::onAction(QString id) {
    activate(id);
}

void Workflows::onAutoSelect(QString application, QString probeSerial, QString probeModel) {
    // The probe must be stored first, because activate judges by the stored model and serial and
    // sends them on. The argument named application serves as a workflow key.
    newProbeDetails(std::move(probeSerial), std::move(probeModel));
    if (!activate(application)) {
        emit applicationNotAllowed();
    }
}

void Workflows::resumeWorkflow(QString application, QUuid workflowID, ProbeRef prb) {
    // Neither the activation nor the allowed check applies to resuming, and when no workflow is
    // found nothing is emitted.
    if (WorkflowPtr workflow = workflow::findWorkflow(application, workflowID)) {
        emit workflowResumed(workflow, prb);
    }
}

void Workflows::setSearchText(QString search) {
    const QString text = search.trimmed();
    if (text == searchText_) {
        return;
    }
    searchText_ = text;
    emit searchTextChanged(searchText_);
    // Typed text is matched literally, never as an expression.
    sortedFiltered_->setFilterRegularExpression(
        text.isEmpty() ? QRegularExpression()
                       : QRegularExpression(".*" + QRegularExpression::escape(text) + ".*",
                                            QRegularExpression::CaseInsensitiveOption));
}

QHash<int, QByteArray> Workflows::roleNames() const {
    return {{titleRole, "title"},
            {subtitleRole, "subtitle"},
            {itemIdRole, "itemID"},
            {imageSourceRole, "imageSource"},
            {canActivateRole, "canActivate"},
            {iconSourceRole, "iconSource"},
            {allowedRole, "allowed"},
            {applicationRole, "application"}};
}

QVariant Workflows::roleData(const ResultInfo& item, int role) const {
    switch (role) {
    case titleRole:
        return translated(item.title);
    case subtitleRole:
        return translated(item.subtitle);
    case itemIdRole:
        return item.itemID;
    case canActivateRole:
        return item.canActivate;
    case allowedRole:
        return item.allowed;
    default:
        break;
    }
    const WorkflowPtr workflow = workflowOf(item.itemID);
    if (!workflow) {
        return {};
    }
    switch (role) {
    case imageSourceRole:
        return QString("image://workflow/%1").arg(workflow->application);
    case iconSourceRole: {
        QString url = application::iconUrl(workflow->application);
        QString path = url;
        // QFile knows resources by the colon form, not by the qrc URL, so qrc:/a.svg is looked up
        // as :/a.svg. The URL itself is returned, or an invalid value when the file is missing.
        path.replace("qrc:", ":");
        return QFile::exists(path) ? QVariant(url) : QVariant();
    }
    case applicationRole:
        return workflow->application;
    default:
        return {};
    }
}

} // namespace qov::model

#include "moc_Workflows.cpp"
