/*
 * Feeds the worklist model with deliveries, as from several servers, and reads the results back
 * through its roles. The first test follows which rows a delivery replaces and what selecting an
 * item emits. The second checks the texts made from complete, partial and empty items.
 */
#include "gui/dicommodels/DicomWorklist.h"
#include "core/testsupport/ModelLog.h"

#include <QDateTime>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace qov::model {
namespace {

using Roles = dicom::WorklistRoles;

exam::FieldInfoListPtr items(std::vector<exam::FieldInfo> list) {
    return std::make_shared<const std::vector<exam::FieldInfo>>(std::move(list));
}

exam::FieldInfo patient(const char* last, const char* first = "", const char* middle = "") {
    exam::FieldInfo info;
    for (const auto& [key, value] :
         {std::pair{"last name", last}, {"first name", first}, {"middle name", middle}}) {
        // An empty name part is left out instead of stored as empty text, so the model sees a
        // missing field.
        if (*value) {
            info.texts[key] = QString::fromUtf8(value);
        }
    }
    return info;
}

QVariant roleOf(const DicomWorklist& model, int row, Roles role) {
    return model.index(row).data(int(role));
}

TEST(DicomWorklist, deliveriesReplaceOneServersItems) {
    DicomWorklist model;
    const auto tester = test::checkModel(&model);
    model.onWorklistItemsDownloaded(5, 1, items({patient("a"), patient("b"), patient("c")}));
    model.onWorklistItemsDownloaded(7, 1, items({patient("x")}));
    // The id of patient "a", whose row the next delivery from server 5 removes.
    const QUuid old = roleOf(model, 0, Roles::itemID).toUuid();
    test::SignalLog log(&model);
    model.onWorklistItemsDownloaded(5, 2, items({patient("d"), patient("e")}));
    // The three rows of server 5 lie in front of "x", so each removal hits row 0 and "x" moves up
    // to it. The new items follow at rows 1 and 2.
    EXPECT_EQ(log.take(),
              (QStringList{"remove 0", "remove 0", "remove 0", "insert 1", "insert 2"}));
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(roleOf(model, 0, Roles::serverID), 7);
    EXPECT_EQ(roleOf(model, 1, Roles::patientName), "d");
    EXPECT_EQ(roleOf(model, 2, Roles::institutionID), 2);

    QSignalSpy selected(&model, &DicomWorklist::itemSelected);
    model.selectItem(QUuid::createUuid(), old);
    // An id from a replaced delivery selects nothing, so a late click on an old row emits no
    // signal.
    EXPECT_EQ(selected.count(), 0);
    const QUuid exam = QUuid::createUuid();
    model.selectItem(exam, roleOf(model, 2, Roles::itemID).toUuid());
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected[0][0].toUuid(), exam);
    EXPECT_EQ(selected[0][1].value<exam::FieldInfo>().text("last name"), "e");

    // A null list counts as an empty delivery: the row of server 7 goes and the two of server 5
    // stay.
    model.onWorklistItemsDownloaded(7, 1, nullptr);
    EXPECT_EQ(model.rowCount(), 2);
}

TEST(DicomWorklist, roleTexts) {
    DicomWorklist model;
    // Without a first name the remaining parts are joined by one space, giving "Doe Q".
    exam::FieldInfo scheduled = patient("Doe", "", "Q");
    scheduled.dateTimes["scheduled procedure step start date"] =
        QDateTime(QDate(2024, 3, 5), QTime(0, 0));
    // The day and the time of day come in separate fields, and the displayed text combines them.
    scheduled.dateTimes["scheduled procedure step start time"] =
        QDateTime(QDate(2024, 3, 5), QTime(14, 30));
    scheduled.texts["modality"] = "US";
    exam::FieldInfo dateOnly;
    dateOnly.dateTimes["scheduled procedure step start date"] =
        QDateTime(QDate(2024, 3, 5), QTime(0, 0));
    model.onWorklistItemsDownloaded(1, 1, items({scheduled, dateOnly, exam::FieldInfo()}));
    EXPECT_EQ(roleOf(model, 0, Roles::patientName), "Doe Q");
    EXPECT_EQ(roleOf(model, 0, Roles::schedDateTime), "2024-03-05 02:30 PM");
    EXPECT_EQ(roleOf(model, 0, Roles::scheduledDate), QDate(2024, 3, 5));
    EXPECT_EQ(roleOf(model, 0, Roles::modality), "US");
    // With no start time the text keeps the space after the date.
    EXPECT_EQ(roleOf(model, 1, Roles::schedDateTime), "2024-03-05 ");
    EXPECT_EQ(roleOf(model, 2, Roles::patientName), "");
    EXPECT_FALSE(roleOf(model, 2, Roles::scheduledDate).toDate().isValid());
    // The roles end at Qt::UserRole + 9, which is 265, so 300 is unknown and gives an invalid
    // value.
    EXPECT_FALSE(model.index(0).data(300).isValid());
}

} // namespace
} // namespace qov::model
