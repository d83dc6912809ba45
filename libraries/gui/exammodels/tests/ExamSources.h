#pragma once

// Fixtures of the exam model tests: the signed-in user's owner, and small exam parts.

#include "core/exam/Exam.h"
#include "core/qt/PropertyQt.h"
#include "gui/cloud/records/UserInfo.h"
#include "gui/records/ProbeRef.h"
#include "gui/workflow/Workflow.h"

#include <QObject>

namespace qov::test {

class UserSource : public QObject {
    Q_OBJECT
public:
    PropertyQt<cloud::UserPtr> user{this, &UserSource::userChanged, nullptr};

signals:
    void userChanged(cloud::UserPtr user);
};

inline workflow::WorkflowPtr workflowOf(const char* application) {
    auto workflow = std::make_shared<workflow::Workflow>();
    workflow->id = QUuid::createUuid();
    workflow->application = application;
    return workflow;
}

inline ProbeRef probe(const char* serial = "S1") {
    return ProbeRef("L7", serial, boost::none);
}

/// A capture whose one context shows the given measurements.
inline exam::Capture captureShowing(std::vector<QUuid> measurements) {
    exam::Capture capture;
    capture.id = QUuid::createUuid();
    exam::Context context;
    context.measurementIds = std::move(measurements);
    capture.contexts = {context};
    return capture;
}

} // namespace qov::test
