#pragma once

// The report images of a reviewed session: one address per combined pictogram of the
// session's workflow that its kept captures use, "<exam id>/<session id>/<group id>/<hash>",
// the hash over the ids of the captures that use the group's pictograms.

#include "core/exam/Exam.h"
#include "gui/listmodel/Vector.h"
#include "gui/workflow/Workflow.h"

#include <QString>
#include <QUuid>

#include <functional>
#include <vector>

namespace qov {

struct ReportImage {
    QString imageUrl;
};

/// Finds the workflow of (application id, workflow id); the embedded list by default.
using WorkflowLookup = std::function<workflow::WorkflowPtr(const QString&, const QUuid&)>;

/// The addresses of the combined pictograms that the session's kept captures use.
std::vector<QString> reportImageAddresses(const exam::Exam& exam, const exam::Session& session,
                                          const workflow::Workflow& workflow);

class ReviewReportImages : public model::Vector<ReportImage, int> {
    Q_OBJECT

public:
    enum Roles { imageUrlRole = 257 };

    ReviewReportImages(const exam::Exam& exam, const exam::Session& session,
                       QObject* parent = nullptr, WorkflowLookup lookup = {});
    ~ReviewReportImages() override;

    QHash<int, QByteArray> roleNames() const override;

    /// Looks the workflow up again when the session names another; rows merge by position.
    void update(const exam::Exam& exam, const exam::Session& session);

protected:
    QVariant roleData(const ReportImage& item, int role) const override;

private:
    WorkflowLookup lookup_;
    workflow::WorkflowPtr workflow_;
};

} // namespace qov
