/*
 * Derives report image addresses from a session's kept captures and its workflow, and serves them
 * as rows. The workflow is found through an injectable lookup and cached, because both the
 * constructor and update need it before they can build addresses. Without a workflow the list is
 * empty. Otherwise update compares the fresh addresses with the rows by position and signals the
 * ones that differ.
 */
#include "gui/workflowmodels/review/ReviewReportImages.h"

#include "gui/workflow/WorkflowList.h"
#include "gui/workflowmodels/review/ReportImageSelection.h"
#include "gui/workflowmodels/review/ReviewImages.h"

#include "core/log/Log.h"

#include <QHash>

#include <exception>

namespace qov {

std::vector<QString> reportImageAddresses(const exam::Exam& exam, const exam::Session& session,
                                          const workflow::Workflow& workflow) {
    const report::CaptureRefs kept = listedCaptures(session, ReviewMode::review);
    const QString prefix = sessionAddress(exam, session);
    std::vector<QString> addresses;
    for (const workflow::CombinedPictogram& group : workflow.combinedPictograms) {
        if (!report::groupMatchesImages(group, kept)) {
            continue;
        }
        // Each match folds a capture id into the running hash, so the value depends on the order
        // of uses and captures as well as on the ids. A capture that shows two of the group's
        // pictograms is folded in twice.
        uint hash = 0;
        for (const workflow::PictogramRef& use : group.uses) {
            for (const exam::Capture* capture : kept) {
                if (report::imageHasText(*capture, use.id)) {
                    hash = qHash(capture->id, hash);
                }
            }
        }
        // The prefix and group id are joined without a separator, so the prefix has to end with
        // its own slash.
        addresses.push_back(QStringLiteral("%1%2/").arg(prefix, group.id) + QString::number(hash));
    }
    return addresses;
}

namespace {

/// The session's workflow, or none when the lookup fails (logged).
workflow::WorkflowPtr findFor(const WorkflowLookup& lookup, const exam::Session& session) {
    // Callers read null as having no report images, so a failed lookup empties this list instead
    // of failing the whole session row.
    try {
        return lookup(session.application, session.workflowID);
    } catch (const std::exception& e) {
        QOV_LOG(error) << "Unable to find the workflow of session "
                       << session.id.toString().toStdString() << ": " << e.what();
        return nullptr;
    }
}

std::vector<ReportImage> rowsOf(const std::vector<QString>& addresses) {
    std::vector<ReportImage> rows;
    rows.reserve(addresses.size());
    for (const QString& address : addresses) {
        rows.push_back({address});
    }
    return rows;
}

} // namespace

// An empty lookup tests false and is replaced by workflow::findWorkflow, so lookup_ can be called
// without a check.
ReviewReportImages::ReviewReportImages(const exam::Exam& exam, const exam::Session& session,
                                       QObject* parent, WorkflowLookup lookup)
    : Vector(parent), lookup_(lookup ? std::move(lookup) : WorkflowLookup(workflow::findWorkflow)) {
    workflow_ = findFor(lookup_, session);
    if (workflow_) {
        items = rowsOf(reportImageAddresses(exam, session, *workflow_));
    }
}

ReviewReportImages::~ReviewReportImages() = default;

QHash<int, QByteArray> ReviewReportImages::roleNames() const {
    return {{imageUrlRole, "imageUrl"}};
}

void ReviewReportImages::update(const exam::Exam& exam, const exam::Session& session) {
    // A null workflow is looked up again on every update, so an earlier failure can still be made
    // good. A cached one that matches both ids is reused.
    if (!workflow_ || workflow_->application != session.application ||
        workflow_->id != session.workflowID) {
        workflow_ = findFor(lookup_, session);
    }
    if (!workflow_) {
        setItems({});
        return;
    }
    const std::vector<QString> addresses = reportImageAddresses(exam, session, *workflow_);
    updateItems(
        addresses,
        [](ReportImage& row, const QString& address) {
            // An empty role list marks the row as unchanged. A new hash alone makes the address
            // differ.
            if (row.imageUrl == address) {
                return QVector<int>();
            }
            row.imageUrl = address;
            return QVector<int>{imageUrlRole};
        },
        [](const QString& address) { return ReportImage{address}; });
}

QVariant ReviewReportImages::roleData(const ReportImage& item, int role) const {
    return role == imageUrlRole ? QVariant(item.imageUrl) : QVariant();
}

} // namespace qov

#include "moc_ReviewReportImages.cpp"
