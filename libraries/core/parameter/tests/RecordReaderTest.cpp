/*
 * Checks how records are rebuilt from named parameters. The reader asks for each value by prefix
 * and field name, converts it to the unit of the field and fills the record. An absent required
 * value or an unknown enum name gives an empty result, whereas a wrong unit or a wrong type
 * throws. Values serves as the parameter store, filled by hand or by the record writer for a round
 * trip.
 */
#include "core/parameter/RecordReader.h"

#include "core/image/NeedleGeometry.h"
#include "core/parameter/RecordWriter.h"
#include "core/prescan/Metrics.h"
#include "core/probe/Probe.h"
#include "core/testsupport/ErrorOf.h"
#include "core/units/tests/Printers.h"

#include <boost/optional/optional_io.hpp>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace qov::parameter {
namespace {

using test::errorOf;
using U = UnitType;

/// Serves fixed values and records every name asked for.
struct Values {
    ValueReader reader() {
        return [this](const std::string& name) {
            // Noted before the lookup, so names without a value are recorded too. The list is
            // never cleared and keeps growing over several reads.
            asked.push_back(name);
            const auto it = values.find(name);
            return it == values.end() ? OptionalValue() : it->second;
        };
    }
    std::map<std::string, OptionalValue> values;
    std::vector<std::string> asked;
};

TEST(RecordReader, AbsentValuesFailEveryFieldWhenAskedTo) {
    Values source;
    source.values = {{"pw sampling rate", Quantity(40, U::MHz)}};
    // Line density comes first and is missing, so the read ends there and never asks for the
    // sampling rate, although that one is present.
    const auto read = detail::readRecord<prescan::Metrics>(source.reader(), "pw ");
    EXPECT_FALSE(read);
    EXPECT_EQ(source.asked, std::vector<std::string>{"pw line density"})
        << "nothing is read after the first failure";

    // The names now have no prefix. Both angles are unitless at first, which is no gap but a
    // conversion error, so the read throws rather than coming back empty.
    source.values = {
        {"line density", Quantity(64)},         {"sampling rate", Quantity(40, U::MHz)},
        {"first angle", Quantity(-0.5)},        {"last angle", Quantity(0.5)},
        {"first element", Quantity(0)},         {"last element", Quantity(63)},
        {"vsound", Quantity(154000, U::cmPerS)}};
    EXPECT_EQ(errorOf([&] { detail::readRecord<prescan::Metrics>(source.reader(), ""); }),
              "Cannot convert from unitless to °");
    source.values["first angle"] = Quantity(-30, U::degrees);
    source.values["last angle"] = Quantity(30, U::degrees);
    // The speed is stored in centimetres per second and read in metres per second: 154000 becomes
    // 1540.
    const auto metrics = detail::readRecord<prescan::Metrics>(source.reader(), "");
    ASSERT_TRUE(metrics);
    EXPECT_DOUBLE_EQ(metrics->vsound, 1540.0);
    // The same gap counts differently by mode: by default it fails the record, while
    // Absence::byField leaves the decision to the field, and this one may be missing.
    source.values.erase("vsound");
    EXPECT_FALSE(detail::readRecord<prescan::Metrics>(source.reader(), ""));
    EXPECT_TRUE(
        detail::readRecord<prescan::Metrics>(source.reader(), "", nullptr, Absence::byField));
}

// A whole probe definition through parameters: nested groups, an optional group and enum
// fields by name.
TEST(RecordReader, AProbeWrittenAndReadBackByName) {
    Probe probe;
    probe.geometry = {probe::Type::curved, 128, 300.0, 45.0, 1.0};
    probe.capabilities = {128, 64, 64, 4, 120.0, 40.0, driver::HardwareVersion::v2};
    probe.stackinfo = {5.0, 20.0, 3.5, 2.0, 5.0, true};
    probe.adapter = probe::Adapter{probe::AdapterType::phased, 2.0, 30.0};

    Values stored;
    // The callback stores each write under its full name, so the reader below finds exactly what
    // the writer produced. Group and field names are joined by "::".
    detail::writeRecord(
        probe,
        [&](const std::string& name, const ValueVariant& value, ChangingUnits) {
            stored.values[name] = toOptional(value);
        },
        "probe::");
    EXPECT_EQ(stored.values.at("probe::geometry::type"), OptionalValue(std::string("curved")));
    EXPECT_EQ(stored.values.at("probe::adapter::type"), OptionalValue(std::string("phased")));
    // The defaults were not filled in above, and an absent group leaves no parameters behind.
    EXPECT_EQ(stored.values.count("probe::defaults::depth"), 0u);

    const auto read = detail::readRecord<Probe>(stored.reader(), "probe::");
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, probe);

    stored.values["probe::adapter::type"] = std::string("convex");
    const auto withoutAdapter = detail::readRecord<Probe>(stored.reader(), "probe::");
    ASSERT_TRUE(withoutAdapter);
    EXPECT_FALSE(withoutAdapter->adapter) << "an unknown name leaves the optional group absent";

    // The same unknown name in a required group fails the whole probe, because there is no
    // optional group around it to absorb the failure.
    stored.values["probe::geometry::type"] = std::string("convex");
    EXPECT_FALSE(detail::readRecord<Probe>(stored.reader(), "probe::"));
    // A quantity in place of a name is a type error and throws, where the unknown name only gave
    // an empty result.
    stored.values["probe::geometry::type"] = Quantity(1);
    EXPECT_EQ(errorOf([&] { detail::readRecord<Probe>(stored.reader(), "probe::"); }),
              "Attempt to retrieve parameter 'equation' as type string when type is quantity");
}

TEST(RecordReader, OptionalRecordsAndFieldReaders) {
    Values source;
    source.values = {{"needle errorMargin", Quantity(2, U::mm)},
                     {"needle size::aperture", Quantity(1, U::mm)},
                     {"needle size::tip", Quantity(2, U::mm)},
                     {"needle size::length", Quantity(3, U::cm)}};
    // No throw distance is stored, yet the size group is still built, because that field may be
    // absent. The length of 3 cm arrives as 30, in millimetres.
    const auto needle = detail::readRecord<NeedleGeometry>(source.reader(), "needle ");
    ASSERT_TRUE(needle);
    ASSERT_TRUE(needle->size);
    EXPECT_EQ(needle->size->length, 30.0);
    EXPECT_FALSE(needle->size->throwDistance);

    double micrometres = 0;
    source.values["probe::geometry::pitch"] = Quantity(0.2, U::mm);
    // The path is joined to "probe::geometry::pitch" and the value converted to the requested
    // unit, so 0.2 mm gives 200. The tolerance allows for rounding in that conversion.
    EXPECT_TRUE(getByPath(micrometres, {{"geometry", "pitch"}, "probe::"}, U::um, source.reader()));
    EXPECT_NEAR(micrometres, 200.0, 1e-9);
    // A missing value is reported by returning false, not by throwing.
    EXPECT_FALSE(getByPath(micrometres, {{"geometry", "kerf"}, "probe::"}, U::um, source.reader()));
    Quantity plain;
    // Without a target unit the quantity keeps the one it was stored with.
    EXPECT_TRUE(getQuantityByPath(plain, {{"tip"}, "needle size::"}, source.reader()));
    EXPECT_EQ(plain.unit, U::mm);
    bool flag = false;
    // The value exists but is a quantity, so asking for a flag throws instead of returning false.
    EXPECT_EQ(errorOf([&] {
                  getFlagByPath(flag, {{"tip"}, "needle size::"}, source.reader());
              }),
              "Attempt to retrieve parameter 'equation' as type boolean when type is quantity");
}

} // namespace
} // namespace qov::parameter
