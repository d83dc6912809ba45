/*
 * Tests how recordCaptureMeasurements turns the measurements a capture lists, with their screen
 * state in a visible map, into a list of records. Small builders make a measurement with one line
 * and one output, and contexts that name measurement ids. One test makes capture and map disagree
 * and expects an exception with the records untouched. The other calls the function repeatedly on
 * the same list, so a later call starts from what the earlier one left.
 */
#include "gui/capturemodels/CaptureMeasurements.h"

#include <gtest/gtest.h>

namespace qov::model {
namespace {

// Returns the message so that a test can compare its whole text. An exception of another type is
// not caught here and fails the test; the fixed text at the end means that nothing was thrown.
template <class F>
std::string logicErrorOf(F f) {
    try {
        f();
    } catch (const std::logic_error& error) {
        return error.what();
    }
    return "no error";
}

// The two units are per axis, x in mm and y in cm: QPointF(5, 2) is recorded as 5 mm and 2 cm.
// Input and result share one id.
measure::ScreenMeasurement screen(const QUuid& id, double x, const char* label = "D") {
    auto input = std::make_shared<measure::InputQ>();
    input->units = {UnitType::mm, UnitType::cm};
    input->id = id;
    input->label = label;
    input->group = exam::GroupRef{"lesion", 1};
    input->primitives = {{"line 1", "1.0 cm", 0, {QPointF(x, 2), QPointF(3, 4)}}};
    auto result = std::make_shared<measure::Result>();
    result->id = id;
    result->outputs = {{"line 1", "A", {{7, Quantity(1.0, UnitType::cm)}}}};
    return {input, result};
}

exam::Context contextShowing(ContextType type, std::vector<QUuid> ids) {
    exam::Context context;
    context.context = type;
    context.measurementIds = std::move(ids);
    return context;
}

TEST(CaptureMeasurements, DisagreementsThrowBeforeAnythingChanges) {
    const QUuid known = QUuid::createUuid();
    const QUuid missing = QUuid::createUuid();
    exam::Capture capture;
    capture.id = QUuid::createUuid();
    const measure::VisibleMap visible = {{ContextType::bColor, {screen(known, 1)}}};
    // Starting with one default record lets the comparison notice a record that was added as well
    // as one that was overwritten.
    const std::vector<exam::Measurement> before(1);
    std::vector<exam::Measurement> records = before;

    // The B/colour context agrees with the map and comes first, so a function that wrote while it
    // checked would already have recorded it when the spectrum context throws.
    capture.contexts = {contextShowing(ContextType::bColor, {known}),
                        contextShowing(ContextType::spectrum, {known, missing})};
    EXPECT_EQ(logicErrorOf([&] { recordCaptureMeasurements(capture, visible, records); }),
              "model::Capture bug: Visible map is out of sync as the capture " +
                  capture.id.toString().toStdString() +
                  " references 2 measurements from the context spectrum but none were found");
    // Here the map has a list for the context, but one of the two ids is not in it, which gives
    // the other message.
    capture.contexts = {contextShowing(ContextType::bColor, {known, missing})};
    EXPECT_EQ(logicErrorOf([&] { recordCaptureMeasurements(capture, visible, records); }),
              "model::Capture bug: Visible map is out of sync as the capture " +
                  capture.id.toString().toStdString() + " references measurement " +
                  missing.toString().toStdString() + " but it was not found");
    EXPECT_EQ(records, before);

    // Nothing listed: nothing to check, even against an empty map.
    capture.contexts = {contextShowing(ContextType::vibro, {})};
    recordCaptureMeasurements(capture, {}, records);
    EXPECT_EQ(records, before);
}

TEST(CaptureMeasurements, OneRecordPerMeasurementRefreshedOnlyWhenItChanged) {
    const QUuid id = QUuid::createUuid();
    exam::Capture capture;
    // Both contexts list the same id, yet a single record must come out.
    capture.contexts = {contextShowing(ContextType::bColor, {id}),
                        contextShowing(ContextType::spectrum, {id})};
    const measure::VisibleMap visible = {{ContextType::bColor, {screen(id, 1)}},
                                         {ContextType::spectrum, {screen(id, 1)}}};
    std::vector<exam::Measurement> records;
    recordCaptureMeasurements(capture, visible, records);
    ASSERT_EQ(records.size(), 1u);
    const exam::Measurement& record = records[0];
    EXPECT_EQ(record.primitives[0].points[0].y, Quantity(2, UnitType::cm));
    ASSERT_EQ(record.labels.size(), 1u);
    EXPECT_TRUE(record.labels[0].values[0].unit == static_cast<std::int32_t>(UnitType::cm));

    // The same points in other units of equal value are not rewritten.
    records[0].primitives[0].points[0].x = Quantity(0.1, UnitType::cm);
    // Group 9 differs from the 1 that screen() supplies, so a later overwrite of the group would
    // show.
    records[0].group = exam::GroupRef{"lesion", 9};
    const std::vector<exam::Measurement> kept = records;
    recordCaptureMeasurements(capture, visible, records);
    EXPECT_EQ(records, kept);

    // A changed result is rewritten; the group stays as first recorded.
    const measure::VisibleMap moved = {{ContextType::bColor, {screen(id, 5, "D2")}},
                                       {ContextType::spectrum, {screen(id, 5, "D2")}}};
    recordCaptureMeasurements(capture, moved, records);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].label, "D2");
    EXPECT_EQ(records[0].primitives[0].points[0].x, Quantity(5, UnitType::mm));
    EXPECT_TRUE(records[0].group == boost::make_optional(exam::GroupRef{"lesion", 9}));
}

} // namespace
} // namespace qov::model
