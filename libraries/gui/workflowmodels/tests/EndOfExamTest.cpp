/*
 * Exercises what happens when an exam ends: choosing DICOM servers, uploading or exporting the
 * exam, and publishing its location. The tests set values on an EndHolder or call the models
 * directly, then compare the recorded signals and rows with what is expected. Order matters within
 * a test, since later steps build on the selections, history and signal counts left by earlier
 * ones.
 */
#include "gui/workflowmodels/endofexam/DicomSelections.h"
#include "gui/workflowmodels/endofexam/EndExamModel.h"
#include "gui/workflowmodels/endofexam/ExamLocation.h"

#include "EndHolders.h"

#include "core/testsupport/ModelLog.h"

#include <QGeoCoordinate>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace qov {
namespace {

// The application entity is made from the id, so server 4 is titled AE4. The history entries in
// the fixture rely on this.
cloud::DicomServer server(std::int32_t id, std::int32_t institution, const QString& ip,
                          const QString& type = "storage") {
    cloud::DicomServer s;
    s.id = id;
    s.institution = institution;
    s.ip_address = ip;
    s.application_entity = QString("AE%1").arg(id);
    s.server_type = type;
    return s;
}

cloud::DicomServersPtr listOf(std::vector<cloud::DicomServer> servers) {
    return std::make_shared<const std::vector<cloud::DicomServer>>(std::move(servers));
}

// Reads the rows through index and data, as a view would, and marks a selected server with an
// asterisk: "4*" is server 4 selected.
QStringList selectionRows(const DicomSelections& model) {
    QStringList texts;
    for (int r = 0; r < model.rowCount(); ++r) {
        const auto value = [&](model::DicomServersRoles role) {
            return model.data(model.index(r, 0), static_cast<int>(role));
        };
        texts << QString::number(value(model::DicomServersRoles::serverID).toInt()) +
                     (value(model::DicomServersRoles::serverSelected).toBool() ? "*" : "");
    }
    return texts;
}

class DicomSelectionsTest : public ::testing::Test {
protected:
    DicomSelectionsTest() {
        holder.institution.set(1);
        holder.servers.set(listOf({server(1, 1, "10.0.0.1"), server(2, 1, "10.0.0.2", "worklist"),
                                   server(3, 2, "10.0.0.3"), server(4, 1, "10.0.0.4")}));
        // The first entry matches server 1 in both title and address. The second has server 4's
        // title but another address, so it must not preselect that server.
        history[1].servers = {{"AE1", "10.0.0.1"}, {"AE4", "10.0.0.9"}};
    }

    test::EndHolder holder;
    DicomSelections::History history;
};

TEST_F(DicomSelectionsTest, ListsTheInstitutionsStorageServersPreselectedByTitleAndAddress) {
    DicomSelections model(holder.servers, holder.institution, history);
    const auto checks = test::checkModel(&model);
    // Server 2 is left out for its worklist type and server 3 for belonging to institution 2.
    EXPECT_EQ(selectionRows(model), (QStringList{"1*", "4"}));
    EXPECT_TRUE(model.isSelected(1));
    EXPECT_FALSE(model.isSelected(4));
    EXPECT_FALSE(model.isSelected(2));
    EXPECT_EQ(model.roleNames().value(268), "serverSelected");
}

TEST_F(DicomSelectionsTest, TogglesSurviveARefreshForTheSameInstitutionOnly) {
    DicomSelections model(holder.servers, holder.institution, history);
    const auto checks = test::checkModel(&model);
    test::SignalLog log(&model);
    // Only the first call changes anything: the second repeats the same state and 99 is not a
    // listed server. Server 4 sits in row 1, hence a single change of that row.
    model.toggleDicomServer(4, true);
    model.toggleDicomServer(4, true);
    model.toggleDicomServer(99, true);
    EXPECT_EQ(log.take(), QStringList{"change 1 [268]"});

    // The new list still holds servers 1 and 4, so the model inserts server 5 at row 2 and leaves
    // the other rows alone, including the selection made by hand on 4.
    holder.servers.set(
        listOf({server(1, 1, "10.0.0.1"), server(4, 1, "10.0.0.4"), server(5, 1, "10.0.0.5")}));
    EXPECT_EQ(log.take(), QStringList{"insert 2"});
    EXPECT_EQ(selectionRows(model), (QStringList{"1*", "4*", "5"}));

    // Leaving the institution drops the manual selection. On return the selection comes from the
    // history again, which ticks 1 but not 4.
    holder.institution.set(2);
    holder.institution.set(1);
    EXPECT_EQ(selectionRows(model), (QStringList{"1*", "4", "5"}));
}

TEST_F(DicomSelectionsTest, CompletionUploadsToEachSelectedServerAndRecordsTheHistory) {
    DicomSelections model(holder.servers, holder.institution, history);
    QSignalSpy uploads(&model, &DicomSelections::uploadExam);
    QSignalSpy updated(&model, &DicomSelections::upateDicomServers);
    QSignalSpy cleared(&model, &DicomSelections::clearDicomServers);
    const ExamPtr exam = std::make_shared<exam::Exam>();

    model.toggleDicomServer(4, true);
    model.onExamCompleted(exam);
    // Completing twice shows that the selection outlasts a completion: two servers times two
    // completions make the four uploads expected below.
    model.onExamCompleted(exam);
    ASSERT_EQ(uploads.size(), 4);
    EXPECT_EQ(uploads.at(1).at(1).value<cloud::DicomServer>().id, 4);
    ASSERT_EQ(updated.size(), 2);
    const auto recorded = updated.at(1).at(1).value<dicom::ServerHistory>();
    EXPECT_EQ(recorded.servers,
              (std::vector<dicom::ServerAddress>{{"AE1", "10.0.0.1"}, {"AE4", "10.0.0.4"}}));
    EXPECT_EQ(model.history().at(1), recorded);

    // With nothing selected, completion sends no upload; it announces institution 1 as cleared and
    // erases its history entry, so the upload count stays at 4.
    model.toggleDicomServer(1, false);
    model.toggleDicomServer(4, false);
    model.onExamCompleted(exam);
    ASSERT_EQ(cleared.size(), 1);
    EXPECT_EQ(cleared.at(0).at(0).toInt(), 1);
    EXPECT_EQ(model.history().count(1), 0u);
    EXPECT_EQ(uploads.size(), 4);

    // Without an institution nothing is listed, sent or recorded.
    holder.institution.set(boost::none);
    model.onExamCompleted(exam);
    EXPECT_EQ(model.rowCount(), 0);
    // The sum is still the two updates and one clearing from before, so this completion added
    // neither.
    EXPECT_EQ(cleared.size() + updated.size(), 3);
}

TEST(EndExamModel, UploadAndExportNeedBothPermissionAndChoice) {
    test::EndHolder holder;
    EndExamModel model(holder.format, holder.allowCloud, holder.allowExport, holder.exportCloud,
                       holder.exportMedia, holder.saveLocation);
    EXPECT_EQ(model.title(), "End Exam");
    QSignalSpy uploads(&model, &EndExamModel::uploadExam);
    QSignalSpy exports(&model, &EndExamModel::exportToMedia);
    // A spy that failed to connect would stay empty, and the check for zero signals below would
    // then pass for the wrong reason.
    ASSERT_TRUE(uploads.isValid());
    ASSERT_TRUE(exports.isValid());
    QSignalSpy allowCloud(&model, &EndExamModel::allowCloudChanged);
    const ExamPtr exam = std::make_shared<exam::Exam>();

    // Cloud upload is allowed but not chosen, and media export is chosen but not allowed, so
    // completion sends neither. Setting allowCloud to true a second time, through the model, adds
    // no further change signal.
    holder.allowCloud.set(true);
    model.setAllowCloud(true);
    holder.exportMedia.set(true);
    model.examCompleted(exam);
    EXPECT_EQ(uploads.size() + exports.size(), 0);
    EXPECT_EQ(allowCloud.size(), 1);

    // These two calls supply the missing half of each pair, so the same completion now sends one
    // upload and one export.
    holder.exportCloud.set(true);
    holder.allowExport.set(true);
    holder.format.set(process::ExportFormat::png);
    model.examCompleted(exam);
    ASSERT_EQ(uploads.size(), 1);
    ASSERT_EQ(exports.size(), 1);
    EXPECT_EQ(uploads[0][0].value<ExamPtr>(), exam);
    EXPECT_EQ(exports[0][0].value<std::vector<ExamPtr>>(), std::vector<ExamPtr>{exam});
    // The format is registered by name only, as the signature spells it.
    ASSERT_NE(exports[0][1].userType(), QMetaType::UnknownType);
    ASSERT_EQ(exports[0][1].userType(), QMetaType::type("process::ExportFormat"));
    EXPECT_EQ(*static_cast<const process::ExportFormat*>(exports[0][1].constData()),
              process::ExportFormat::png);

    QSignalSpy sharing(&model, &EndExamModel::sharingModelChanged);
    model.setSharingModel(QVariant::fromValue<QObject*>(&holder));
    // Setting the same object again must not signal, so the count stays at 1.
    model.setSharingModel(QVariant::fromValue<QObject*>(&holder));
    EXPECT_EQ(sharing.size(), 1);
}

QGeoPositionInfo position(double latitude, double longitude) {
    // QGeoPositionInfo is valid only with both a valid coordinate and a timestamp, so the current
    // time is filled in.
    return QGeoPositionInfo(QGeoCoordinate(latitude, longitude), QDateTime::currentDateTimeUtc());
}

TEST(ExamLocation, PositionsPassOnlyWhileOnAndTheLastIsPublishedFirst) {
    test::EndHolder holder;
    workflow::ExamLocation location(holder.saveLocation);
    QStringList events;
    QObject::connect(&location, &workflow::ExamLocation::newLocationRequested,
                     [&] { events << "request"; });
    QObject::connect(&location, &workflow::ExamLocation::locationDataRemoved,
                     [&] { events << "removed"; });
    QObject::connect(
        &location, &workflow::ExamLocation::locationUpdated,
        [&](double lat, double lon) { events << QString("at %1,%2").arg(lat).arg(lon); });

    // No position has been received yet, so switching on asks for a new one and has none to
    // publish.
    holder.saveLocation.set(true);
    EXPECT_EQ(events, QStringList{"request"});
    holder.saveLocation.set(false);
    // Positions that arrive while saving is off are remembered without an event. The invalid one
    // that follows does not replace 3,4, as the next part shows.
    location.setPosition(position(1, 2));
    location.setPosition(position(3, 4));
    location.setPosition(QGeoPositionInfo());
    EXPECT_EQ(events, (QStringList{"request", "removed"}));

    events.clear();
    // Switching on publishes the remembered 3,4 before it requests a new position. Setting the
    // flag again while it is already on adds no event, and 5,6 then passes straight through.
    holder.saveLocation.set(true);
    location.setSaveLocationFlag(true);
    location.setPosition(position(5, 6));
    EXPECT_EQ(events, (QStringList{"at 3,4", "request", "at 5,6"}));
}

} // namespace
} // namespace qov
