// Publishing the exam in progress after one field change, beside copy-constructing the same
// exam: 10 sessions of 30 captures, each with two contexts of 50 image references and 3
// measurements. The update compares the whole exam with the published copy and then makes
// one new copy, so it should cost at most about three copies.
#include "bench/support/BenchApplication.h"
#include "gui/exammodels/CurrentExam.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

using namespace qov;

using qov::bench::application;

class UserSource : public QObject {
    Q_OBJECT
public:
    PropertyQt<cloud::UserPtr> user{this, &UserSource::userChanged, nullptr};
signals:
    void userChanged(cloud::UserPtr user);
};

/// Takes every call and never answers: only the model's own work is measured.
class SilentStore : public patient::IStorage {
public:
    // The callbacks are dropped uncalled, here and in the methods below, so no completion ever
    // gets back to the model during the timing.
    void spaceUsed(SpaceDone) override {}
    void setExamStatus(const QUuid&, std::int32_t, const QDateTime&,
                       const boost::optional<QString>&, Done) override {}
    void updateExam(ExamPtr, Done) override {}
    void loadExams(std::vector<std::int32_t>, ExamsDone) override {}
    void storeImages(const QUuid&, const exam::CineRef&, const ProbeRef&, ImagesPtr,
                     std::shared_ptr<std::vector<QString>>, Done, Extra) override {}
    void storeRawData(const QUuid&, const exam::CineRef&, const QString&, RawDataPtr, Done,
                      Extra) override {}
    void deleteExam(const QUuid&, Done) override {}
};

// Builds the exam for both benchmarks, so that the update and the plain copy handle the same
// amount of data: 10 * 30 * 2 * 50 = 30,000 image references and 10 * 30 * 3 = 900 measurements.
exam::Exam largeExam(const workflow::WorkflowPtr& workflow) {
    exam::Exam exam;
    exam.id = QUuid::createUuid();
    for (int s = 0; s < 10; ++s) {
        exam::Session session;
        session.id = QUuid::createUuid();
        // The sessions name the same application and workflow that resumeExam is given later, and
        // the probe below matches its L7 and S1 as well.
        session.application = workflow->application;
        session.workflowID = workflow->id;
        session.probeModel = "L7";
        session.probeSerial = "S1";
        session.start = QDateTime::currentDateTime();
        for (int c = 0; c < 30; ++c) {
            exam::Capture capture;
            capture.id = QUuid::createUuid();
            capture.time = session.start;
            for (int k = 0; k < 2; ++k) {
                exam::Context context;
                context.context = k == 0 ? ContextType::bColor : ContextType::spectrum;
                context.cine = {QUuid::createUuid(), session.start};
                for (int i = 0; i < 50; ++i) {
                    context.images.push_back({1, 1000000LL * i});
                }
                capture.contexts.push_back(context);
            }
            for (int m = 0; m < 3; ++m) {
                exam::Measurement measurement;
                measurement.id = QUuid::createUuid();
                measurement.label = "D";
                measurement.primitives = {
                    {"line 1",
                     "1 cm",
                     0,
                     {{Quantity(1, UnitType::mm), Quantity(2, UnitType::mm)}}}};
                // The measurement itself lives in the session; the capture's first context only
                // refers to it by id. The contexts must therefore be filled before this loop.
                capture.contexts[0].measurementIds.push_back(measurement.id);
                session.measurements.push_back(measurement);
            }
            session.captures.push_back(capture);
        }
        exam.sessions.push_back(session);
    }
    return exam;
}

// Only the id and the application are set, the two values largeExam copies into its sessions.
workflow::WorkflowPtr benchWorkflow() {
    auto workflow = std::make_shared<workflow::Workflow>();
    workflow->id = QUuid::createUuid();
    workflow->application = "sample";
    return workflow;
}

void updateAfterOneFieldChange(benchmark::State& state) {
    application();
    // The store and the owner are declared before the model, which is handed a pointer to one and
    // the queue and property of the other. Being destroyed in reverse order, they outlive it.
    SilentStore store;
    UserSource owner;
    model::CurrentExam current([] { return true; }, &store, FunctionQueue::create(&owner),
                               owner.user);
    const auto workflow = benchWorkflow();
    // Makes the large exam the current one before the timing starts, so the loop measures changes
    // to it and not its loading.
    current.resumeExam(workflow, ProbeRef("L7", "S1", boost::none), boost::none,
                       std::make_shared<const exam::Exam>(largeExam(workflow)), "");
    bool flip = false;
    for (auto _ : state) {
        // Flips first, so the values run A, B, A and each differs from the one before. Repeating a
        // value would leave nothing to publish, and the loop would time the comparison without the
        // copy.
        flip = !flip;
        current.fieldChanged(exam::FieldCategory::patient, "patient id", QString(flip ? "A" : "B"));
    }
}
BENCHMARK(updateAfterOneFieldChange)->Unit(benchmark::kMillisecond);

/// Baseline: one copy of the same exam.
void copyTheExam(benchmark::State& state) {
    const exam::Exam exam = largeExam(benchWorkflow());
    for (auto _ : state) {
        // The copy is destroyed at the end of each iteration, so its release is part of the
        // measured time.
        exam::Exam copy(exam);
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(copyTheExam)->Unit(benchmark::kMillisecond);

} // namespace

#include "CurrentExamBench.moc"
