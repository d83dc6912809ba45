/*
 * Checks two filtered models against sources that change under them: storage and worklist servers
 * split by institution, and worklist items narrowed by date and modality. Each test builds its
 * model on the observables in DicomSources, then sets new values and expects the row counts to
 * follow without building the model again.
 */
#include "gui/dicom/InstitutionServers.h"
#include "gui/dicom/WorklistFilters.h"
#include "gui/dicommodels/DicomWorklist.h"
#include "gui/dicommodels/tests/DicomSources.h"

#include <QAbstractItemModelTester>
#include <QDateTime>
#include <QSignalSpy>
#include <QSortFilterProxyModel>

#include <gtest/gtest.h>

namespace qov::dicom {
namespace {

using test::server;
using test::servers;

TEST(InstitutionServers, viewsPerInstitutionAndKind) {
    test::DicomSources sources;
    // Institution 7 gets one server of each kind, so each of its two views holds one row; server 3
    // belongs to institution 8 and must stay out of both.
    sources.cloud.set(servers({server(1, 7), server(2, 7, "worklist"), server(3, 8)}));
    InstitutionServers model(sources.cloud);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_FALSE(model.storageServers(boost::none).isValid());
    const auto view = model.storageServers(7).value<QSortFilterProxyModel*>();
    ASSERT_NE(view, nullptr);
    // A second request must return the same proxy, since the pointer is held across the list
    // change below.
    EXPECT_EQ(model.storageServers(7).value<QSortFilterProxyModel*>(), view);
    EXPECT_EQ(view->rowCount(), 1);
    const auto worklists = model.worklistServers(7).value<QSortFilterProxyModel*>();
    EXPECT_NE(worklists, view);
    EXPECT_EQ(worklists->rowCount(), 1);

    // Views follow the list live.
    sources.cloud.set(servers({server(1, 7), server(4, 7), server(2, 7, "worklist")}));
    EXPECT_EQ(view->rowCount(), 2);
    EXPECT_EQ(view->index(1, 0).data(int(model::DicomServersRoles::serverID)), 4);

    QSignalSpy uploads(&model, &InstitutionServers::dicomUpload);
    QSignalSpy missing(&model, &InstitutionServers::serverNotFound);
    const auto exam = std::make_shared<const exam::Exam>();
    model.requestUpload(exam, 2); // a worklist server still gets the exam
    ASSERT_EQ(uploads.count(), 1);
    EXPECT_EQ(uploads[0][1].value<cloud::DicomServer>().id, 2);
    model.requestUpload(exam, 99);
    EXPECT_EQ(missing.count(), 1);
}

exam::FieldInfo item(const char* modality, QDate date) {
    exam::FieldInfo info;
    info.texts["modality"] = QString::fromUtf8(modality);
    // An invalid date leaves the key out, which makes an item with no scheduled start at all.
    if (date.isValid()) {
        info.dateTimes["scheduled procedure step start date"] = QDateTime(date, QTime(0, 0));
    }
    return info;
}

TEST(WorklistFilters, todayAndExactlyUltrasound) {
    test::DicomSources sources;
    model::DicomWorklist worklist;
    const QDate today = QDate::currentDate();
    worklist.onWorklistItemsDownloaded(
        1, 1,
        std::make_shared<const std::vector<exam::FieldInfo>>(
            std::vector<exam::FieldInfo>{item("US", today), item("us", today), item("US ", today),
                                         item("US", QDate()), item("CT", today.addDays(-1))}));
    WorklistFilters filters(sources.todayOnly, sources.usOnly, &worklist);
    EXPECT_EQ(filters.rowCount(), 5);
    sources.usOnly.set(true);
    // The modality match is exact: "us" and "US " drop out, and the two "US" items stay, one of
    // them undated.
    EXPECT_EQ(filters.rowCount(), 2);
    sources.todayOnly.set(true);
    ASSERT_EQ(filters.rowCount(), 1);
    EXPECT_EQ(filters.index(0, 0).data(int(WorklistRoles::modality)), "US");
    sources.usOnly.set(false);
    // With the date filter alone, the three items of today pass; the undated one and yesterday's
    // do not.
    EXPECT_EQ(filters.rowCount(), 3);
}

} // namespace
} // namespace qov::dicom
