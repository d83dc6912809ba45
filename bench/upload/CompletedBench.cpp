// Feeding the completed-exams list: 5,000 exams replaced, their cloud and DICOM status maps
// applied and a purge check run, with the sorted view attached, beside building the same
// rows into a vector, applying both maps through a hash on the exam id and sorting them by
// date. Rows are found through an index, so the list should cost at most about five times
// the bare version.
#include "bench/support/BenchApplication.h"
#include "gui/upload/CompletedModel.h"

#include <QCoreApplication>
#include <QHash>
#include <QSortFilterProxyModel>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

namespace {

using namespace qov;

constexpr int examCount = 5000;

using qov::bench::application;

class UserSource : public QObject {
    Q_OBJECT
public:
    PropertyQt<cloud::UserPtr> user{this, &UserSource::userChanged,
                                    std::make_shared<const cloud::UserInfo>()};
signals:
    void userChanged(cloud::UserPtr user);
};

struct Input {
    std::vector<ExamPtr> exams;
    upload::ExamStatusMapPtr cloud;
    upload::DicomStatusMapPtr dicom;
};

const Input& input() {
    static const Input made = [] {
        Input in;
        std::mt19937 random(7);
        const QDateTime base = QDateTime::currentDateTime();
        auto cloud = std::make_shared<std::map<QUuid, exam::StatusEntry>>();
        auto dicom = std::make_shared<std::map<QUuid, dicom::StatusEntry>>();
        for (int k = 0; k < examCount; ++k) {
            auto exam = std::make_shared<exam::Exam>();
            exam->id = QUuid::createUuid();
            exam::Session session;
            session.id = QUuid::createUuid();
            session.start = base.addSecs(-static_cast<int>(random() % 10000000));
            exam->sessions.push_back(session);
            in.exams.push_back(exam);
            cloud->emplace(exam->id, exam::StatusEntry{static_cast<int>(random() % 7), base, {}});
            dicom->emplace(exam->id,
                           dicom::StatusEntry{"", "", static_cast<int>(random() % 4), base, {}});
        }
        in.cloud = cloud;
        in.dicom = dicom;
        return in;
    }();
    return made;
}

void completedModel(benchmark::State& state) {
    application();
    const Input& in = input();
    UserSource source;
    upload::CompletedModel model([] { return false; }, [](const ConfirmMessage&) { return false; },
                                 source.user, [](const cloud::MaybeID&) { return QVariant(); },
                                 10 * 86400);
    for (auto _ : state) {
        model.replaceExams(in.exams);
        model.updateExamStatus(in.cloud);
        model.updateDicomStatus(in.dicom);
        model.appStartResume(Qt::ApplicationActive);
        benchmark::DoNotOptimize(model.sortedProxy()->index(0, 0).data(257));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.counters["rows"] = model.rowCount();
}
BENCHMARK(completedModel)->Unit(benchmark::kMillisecond);

struct Row {
    QUuid examID;
    ExamPtr exam;
    QDateTime date;
    int cloud = 0;
    int dicom = 0;
    QDateTime uploaded;
};

/// The same rows, both maps through a hash on the exam id, and a stable sort by date.
void bareRows(benchmark::State& state) {
    const Input& in = input();
    for (auto _ : state) {
        std::vector<Row> rows;
        rows.reserve(in.exams.size());
        QHash<QUuid, std::size_t> index;
        for (const ExamPtr& exam : in.exams) {
            index.insert(exam->id, rows.size());
            rows.push_back({exam->id, exam, exam->sessions.front().start, 0, 0, {}});
        }
        for (const auto& [id, entry] : *in.cloud) {
            Row& row = rows[index.value(id)];
            row.cloud = entry.status == 3 ? 3 : 0;
            row.uploaded = entry.dateTime;
        }
        for (const auto& [id, entry] : *in.dicom) {
            rows[index.value(id)].dicom = entry.status;
        }
        std::stable_sort(rows.begin(), rows.end(),
                         [](const Row& a, const Row& b) { return b.date < a.date; });
        benchmark::DoNotOptimize(rows.data());
    }
}
BENCHMARK(bareRows)->Unit(benchmark::kMillisecond);

} // namespace

#include "CompletedBench.moc"
