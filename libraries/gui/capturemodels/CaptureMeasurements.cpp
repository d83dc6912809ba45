/*
 * Files the measurements of a capture in two passes. The first resolves each id listed by the
 * capture's contexts to a measurement in the visible map and throws on a mismatch, before any
 * record has been touched. The second converts each one found into exam rows and either appends a
 * new record or updates the one with the same id. Between the passes only pointers into the
 * visible map are kept, so the map must not change meanwhile.
 */
#include "gui/capturemodels/CaptureMeasurements.h"

#include "core/enums/Names.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace qov::model {
namespace {

std::string uuidText(const QUuid& id) {
    return id.toString().toStdString();
}

const std::string bug = "model::Capture bug: Visible map is out of sync as the capture ";

// The placed points hold bare numbers; the input's x and y units are attached here, so all points
// of one input share the same pair of units.
std::vector<exam::Primitive> resultRows(const measure::InputQ& input) {
    std::vector<exam::Primitive> rows;
    for (const measure::PlacedPrimitive& placed : input.primitives) {
        exam::Primitive row{placed.id, placed.text, placed.type, {}};
        for (const QPointF& point : placed.points) {
            row.points.push_back(
                {Quantity(point.x(), input.units.x), Quantity(point.y(), input.units.y)});
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<exam::LabelRow> labelRows(const measure::Result& result) {
    std::vector<exam::LabelRow> rows;
    for (const measure::Output& output : result.outputs) {
        exam::LabelRow row{output.name, output.label, {}};
        for (const measure::OutputValue& value : output.values) {
            // The unit is stored as its integer value, and a value without a unit stays without
            // one instead of turning into unit zero.
            row.values.push_back({value.output, value.value.value,
                                  value.value.unit ? boost::make_optional(static_cast<std::int32_t>(
                                                         *value.value.unit))
                                                   : boost::none});
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

/// Equal units as the units table decides, and equal values in this quantity's unit.
bool sameQuantity(const Quantity& a, const Quantity& b) {
    // A bare number never equals one with a unit, so this case is settled before compare is
    // called.
    if (a.unit.has_value() != b.unit.has_value()) {
        return false;
    }
    try {
        return a.compare(b) == 0;
    } catch (const std::exception&) {
        // A failed comparison counts as a difference, which makes the caller replace the stored
        // rows.
        return false;
    }
}

// Order matters, and rows or points of different number are unequal, because std::equal is given
// both ends of both ranges. Two rows against the first of them alone gives false.
bool sameRows(const std::vector<exam::Primitive>& a, const std::vector<exam::Primitive>& b) {
    return std::equal(
        a.begin(), a.end(), b.begin(), b.end(),
        [](const exam::Primitive& x, const exam::Primitive& y) {
            return x.id == y.id && x.label == y.label && x.kind == y.kind &&
                   std::equal(x.points.begin(), x.points.end(), y.points.begin(), y.points.end(),
                              [](const exam::PhysicalPoint& p, const exam::PhysicalPoint& q) {
                                  return sameQuantity(p.x, q.x) && sameQuantity(p.y, q.y);
                              });
        });
}

} // namespace

void recordCaptureMeasurements(const exam::Capture& capture, const measure::VisibleMap& visible,
                               std::vector<exam::Measurement>& records) {
    std::vector<const measure::ScreenMeasurement*> shown;
    for (const exam::Context& context : capture.contexts) {
        // A context that lists no ids needs no entry in the visible map.
        if (context.measurementIds.empty()) {
            continue;
        }
        const auto screen = visible.find(context.context);
        if (screen == visible.end()) {
            throw std::logic_error(bug + uuidText(capture.id) + " references " +
                                   std::to_string(context.measurementIds.size()) +
                                   " measurements from the context " +
                                   enums::toString(context.context) + " but none were found");
        }
        for (const QUuid& id : context.measurementIds) {
            // The input is tested before its id is read, since a screen measurement may have none.
            // This test also makes the dereference in the second pass valid.
            const auto found = std::find_if(
                screen->second.begin(), screen->second.end(),
                [&](const measure::ScreenMeasurement& m) { return m.input && m.input->id == id; });
            if (found == screen->second.end()) {
                throw std::logic_error(bug + uuidText(capture.id) + " references measurement " +
                                       uuidText(id) + " but it was not found");
            }
            shown.push_back(&*found);
        }
    }

    // The search is repeated for each measurement because push_back may invalidate earlier
    // iterators. An id listed by two contexts is appended once and then found here as an existing
    // record.
    for (const measure::ScreenMeasurement* screen : shown) {
        const measure::InputQ& input = *screen->input;
        std::vector<exam::Primitive> rows = resultRows(input);
        const auto record =
            std::find_if(records.begin(), records.end(),
                         [&](const exam::Measurement& m) { return m.id == input.id; });
        if (record == records.end()) {
            records.push_back(
                {input.id, input.label, input.tag, input.group, std::move(rows),
                 screen->result ? labelRows(*screen->result) : std::vector<exam::LabelRow>()});
            continue;
        }
        // The primitives are replaced as a whole, and only on a difference; the group is taken
        // over only when the record is created.
        if (record->label != input.label || record->tag != input.tag ||
            !sameRows(record->primitives, rows)) {
            record->label = input.label;
            record->tag = input.tag;
            record->primitives = std::move(rows);
        }
        // Without a result the labels already stored are kept; only a new record starts with an
        // empty list.
        if (screen->result) {
            std::vector<exam::LabelRow> labels = labelRows(*screen->result);
            if (record->labels != labels) {
                record->labels = std::move(labels);
            }
        }
    }
}

} // namespace qov::model
