/*
 * Tests how groups of parameters become records and back: names are a prefix joined to field keys,
 * readers turn a map of texts into an optional record, and writers turn a collection into texts.
 * Readers have two ways to fail. A missing required field or a value out of bounds gives no
 * record, whereas a text of the wrong type, unit or integer range throws. The tests start from a
 * complete map and change one entry at a time, so a result can be traced to that entry.
 */
#include "core/parameter/Groups.h"

#include "core/parameter/Prefix.h"
#include "core/testsupport/ErrorOf.h"

#include <boost/optional/optional_io.hpp>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qov::parameter {
namespace {

using test::errorOf;
using Names = std::vector<std::string>;

/// A complete colour metrics set, to vary one entry at a time.
Map colorMetrics() {
    // "color vsound" is left out on purpose, so that reading this map also shows the default for
    // it.
    return {{"color line density", "128"},  {"color sampling rate", "40 MHz"},
            {"color first angle", "-30 °"}, {"color last angle", "30 degrees"},
            {"color first element", "0"},   {"color last element", "127"}};
}

// Takes the map by value, so the caller's map stays as it was; an existing entry is replaced and a
// new one added. without() works on a copy in the same way.
Map with(Map map, const std::string& name, const std::string& text) {
    map[name] = text;
    return map;
}

Map without(Map map, const std::string& name) {
    map.erase(name);
    return map;
}

TEST(GroupNames, PrefixAndKeysInFieldOrder) {
    EXPECT_EQ(
        colorMetricsNames(),
        (Names{"color line density", "color sampling rate", "color first angle", "color last angle",
               "color first element", "color last element", "color vsound"}));
    EXPECT_EQ(strainRoiNames(), (Names{"strain start line", "strain end line",
                                       "strain start sample", "strain end sample"}));
    EXPECT_EQ(needleMapNames(), (Names{"needle map id", "needle map invert", "needle map opacity",
                                       "needle map cutoff"}));
    EXPECT_EQ(compoundNames(), (Names{"compound weight", "compound exponent", "compound blend",
                                      "compound low scale", "compound high scale"}));
    // The prefix is put in front as it stands, including its space. Fields of the nested size
    // record add their own "size::" after it.
    EXPECT_EQ(groupNames<NeedleGeometry>("needle "),
              (Names{"needle errorMargin", "needle gauge", "needle size::aperture",
                     "needle size::tip", "needle size::length", "needle size::throw distance"}));
    // True means skip. Of the four fields, indices 1 and 3 drop out, which are the two end fields.
    const SkipPredicate odd = [](std::size_t index) { return index % 2 == 1; };
    EXPECT_EQ(groupNames<prescan::ROI>("m ", odd), (Names{"m start line", "m start sample"}));
}

TEST(ReadGroup, EmptyAndUnrelatedMaps) {
    for (const Map& map : {Map{}, Map{{"b gain", "3 dB"}, {"pwPrf", "4kHz"}}}) {
        EXPECT_FALSE(readColorMetrics(map));
        EXPECT_FALSE(readStrainRoi(map));
        EXPECT_FALSE(readVibroMap(map));
        EXPECT_FALSE(readNeedleGeometry(map));
        EXPECT_FALSE(readBiopsyGeometry(map));
    }
    // The compound group has no required field, so one unrelated entry is enough to yield a record
    // of defaults. An entirely empty map still yields none.
    EXPECT_FALSE(readCompound({}));
    const auto defaults = readCompound({{"b gain", "3 dB"}});
    ASSERT_TRUE(defaults);
    EXPECT_EQ(*defaults, (CompoundSettings{1.0, 1.0, 2.0, 0.05, 0.125}));
}

TEST(ReadGroup, Metrics) {
    const auto metrics = readColorMetrics(colorMetrics());
    ASSERT_TRUE(metrics);
    // The angles are given once as ° and once as degrees and end up in the same unit. The last
    // value, 1540, is the default for the missing vsound.
    EXPECT_EQ(*metrics, (prescan::Metrics{128, 40.0, -30.0, 30.0, 0.0, 127.0, 1540.0}));
    EXPECT_FALSE(readStrainMetrics(colorMetrics())) << "another prefix";

    // Line density is accepted at 16 but not at 8 or 2049, and a fraction is cut off, not rounded:
    // 64.9 becomes 64. Angles that are not finite give no record.
    const struct {
        const char* name;
        const char* text;
        boost::optional<double> expected; // the field read back; none: no record
    } rows[] = {
        {"color line density", "8", boost::none},
        {"color line density", "2049", boost::none},
        {"color line density", "64.9", 64.0},
        {"color line density", "16", 16.0},
        {"color sampling rate", "40000 kHz", 40.0},
        {"color sampling rate", "0.5 MHz", boost::none},
        {"color first angle", "nan °", boost::none},
        {"color first angle", "-inf °", boost::none},
        {"color vsound", "1450 m/s", 1450.0},
    };
    for (const auto& row : rows) {
        const auto read = readColorMetrics(with(colorMetrics(), row.name, row.text));
        // ASSERT stops the test on a mismatch, so the dereferences below are reached with both
        // sides set.
        ASSERT_EQ(bool(read), bool(row.expected)) << row.name << " = " << row.text;
        if (!read) {
            continue;
        }
        const std::string name = row.name;
        // The final branch stands for vsound. The angle rows expect no record and have left the
        // loop before this point.
        const double value = name == "color line density"    ? read->lineDensity
                             : name == "color sampling rate" ? read->samplingRate
                                                             : read->vsound;
        EXPECT_EQ(value, *row.expected) << row.name << " = " << row.text;
    }
    EXPECT_FALSE(readColorMetrics(without(colorMetrics(), "color last element")));
}

TEST(ReadGroup, ErrorsLeaveTheRead) {
    // -3 and 5e9 do not fit uint32, whose largest value is 4294967295, and 300 does not fit uint8,
    // which ends at 255. Such values throw, unlike a density of 8, which fits the type but not the
    // bounds.
    const struct {
        Map map;
        const char* error;
    } rows[] = {
        {with(colorMetrics(), "color line density", "-3"),
         "Failed to convert -3 to uint32: bad numeric conversion: negative overflow"},
        {with(colorMetrics(), "color line density", "5e9"),
         "Failed to convert 5e+09 to uint32: bad numeric conversion: positive overflow"},
        {with(colorMetrics(), "color sampling rate", "40"), "Cannot convert from unitless to MHz"},
        {with(colorMetrics(), "color first element", "3 mm"), "Cannot convert from mm to unitless"},
        {with(colorMetrics(), "color vsound", "fast"),
         "Attempt to retrieve parameter 'equation' as type quantity when type is string"},
        {{{"color map id", "vel/6.png"}, {"color map cutoff", "300"}},
         "Failed to convert 300 to uint8: bad numeric conversion: positive overflow"},
        {{{"color map id", "vel/6.png"}, {"color map invert", "yes"}},
         "Attempt to retrieve parameter 'equation' as type boolean when type is string"},
        {{{"color map id", "6"}},
         "Attempt to retrieve parameter 'equation' as type string when type is quantity"},
    };
    for (const auto& row : rows) {
        // Both readers run on each row. The metrics rows throw in the first; the map rows hold no
        // metrics, so the first returns none and the second throws.
        EXPECT_EQ(errorOf([&] {
                      readColorMetrics(row.map);
                      readColorMap(row.map);
                  }),
                  row.error);
    }
}

TEST(ReadGroup, MapSettings) {
    const auto settings = readColorMap({{"color map id", "vel/6.png"}});
    ASSERT_TRUE(settings);
    // Just the id is required; invert, opacity and cutoff fall back to false, 1.0 and 5.
    EXPECT_EQ(*settings, (MapSettings{"vel/6.png", false, 1.0, 5}));
    const auto given = readStrainMap({{"strain map id", "ve/1.png"},
                                      {"strain map invert", "true"},
                                      {"strain map opacity", "0.5"},
                                      {"strain map cutoff", "12"}});
    ASSERT_TRUE(given);
    EXPECT_EQ(*given, (MapSettings{"ve/1.png", true, 0.5, 12}));
    // An opacity of 1.5 is out of bounds and costs the whole record; it is not clamped to 1.
    EXPECT_FALSE(readColorMap({{"color map id", "x"}, {"color map opacity", "1.5"}}));
    EXPECT_FALSE(readColorMap({{"color map opacity", "0.5"}})) << "map id is required";
}

TEST(ReadGroup, NeedleAndBiopsyGeometry) {
    const Map needle = {{"needle errorMargin", "5 mm"},
                        {"needle size::aperture", "1 mm"},
                        {"needle size::length", "2 cm"}};
    // The size needs its tip. Without it the nested record is none, although aperture and length
    // are given, but the outer record stands because size is optional.
    const auto withoutTip = readNeedleGeometry(needle);
    ASSERT_TRUE(withoutTip);
    EXPECT_EQ(withoutTip->errorMargin, 5.0);
    EXPECT_FALSE(withoutTip->gauge);
    EXPECT_FALSE(withoutTip->size);

    const auto complete =
        readNeedleGeometry(with(with(needle, "needle size::tip", "3 mm"), "needle gauge", "18"));
    ASSERT_TRUE(complete);
    EXPECT_EQ(complete->gauge, 18.0);
    ASSERT_TRUE(complete->size);
    // Lengths are held in mm, so 2 cm becomes 20. The throw distance may be absent without losing
    // the size.
    EXPECT_EQ(*complete->size, (NeedleSize{1.0, 3.0, 20.0, boost::none}));
    // errorMargin is required, so here the outer record itself is lost.
    EXPECT_FALSE(readNeedleGeometry(without(needle, "needle errorMargin")));

    const Map biopsy = {{"biopsy x origin", "1 cm"},
                        {"biopsy y origin", "2 mm"},
                        {"biopsy width", "3 mm"},
                        {"biopsy angle", "20 degrees"}};
    const auto guide = readBiopsyGeometry(biopsy);
    ASSERT_TRUE(guide);
    // 1 cm becomes 10 mm. Unlike the needle, the guide has no optional part shown here: leaving
    // out the angle gives no record.
    EXPECT_EQ(*guide, (BiopsyGeometry{10.0, 2.0, 3.0, 20.0}));
    EXPECT_FALSE(readBiopsyGeometry(without(biopsy, "biopsy angle")));
}

TEST(ReadGroup, CompoundBoundsAndSkippedFields) {
    // The lower bound of blend is inclusive: -1 is read and -1.5 gives no record. An exponent of 0
    // is refused as well.
    EXPECT_EQ(readCompound({{"compound blend", "-1.0"}})->blend, -1.0);
    EXPECT_FALSE(readCompound({{"compound blend", "-1.5"}}));
    EXPECT_FALSE(readCompound({{"compound exponent", "0"}}));

    // A skipped field keeps its initial value and is not read at all.
    const SkipPredicate first = [](std::size_t index) { return index == 0; };
    // Read as a number, "nonsense" would throw, so getting a record at all shows that the text was
    // not looked at.
    const auto metrics = readGroup<prescan::Metrics>(
        with(colorMetrics(), "color line density", "nonsense"), "color ", first);
    ASSERT_TRUE(metrics);
    // The bounds are not applied to a skipped field either: 0 comes through, though a density of 8
    // is refused when read.
    EXPECT_EQ(metrics->lineDensity, 0u);
}

TEST(WriteGroup, SkipsMissingAndEmptyAndNeverReplaces) {
    Collection collection([](std::weak_ptr<Assignments>) {});
    collection.parameter("color map id")->setValue("vel/6.png");
    collection.parameter("color map opacity")->setValue(0.25);
    collection.parameter("color map invert"); // exists, empty
    // Two metrics groups and the compound group get a single entry each, to show that writing does
    // not need a complete record.
    collection.parameter("color line density")->setValue(128.0);
    collection.parameter("strain sampling rate")->setValue(Quantity(40, UnitType::MHz));
    collection.parameter("compound blend")->setValue(1.0);
    collection.parameter("b gain")->setValue(3.0);

    Map out = {{"color map id", "kept"}};
    writeGroup<MapSettings>(collection, out, prefix::color());
    // The id already in the map wins over "vel/6.png". invert is skipped because its parameter is
    // empty, and cutoff because it has none.
    EXPECT_EQ(out, (Map{{"color map id", "kept"}, {"color map opacity", "0.25"}}));

    // Starts from an empty map, so the id now comes from the collection. "b gain" belongs to none
    // of the groups gathered here and is left out, and 1.0 is written as "1".
    EXPECT_EQ(processingParameterText(collection), (Map{{"color map id", "vel/6.png"},
                                                        {"color map opacity", "0.25"},
                                                        {"color line density", "128"},
                                                        {"strain sampling rate", "40 MHz"},
                                                        {"compound blend", "1"}}));
}

TEST(Prefixes, NamesOfTheModes) {
    const Names all = {prefix::probe(),   prefix::b(),        prefix::color(),  prefix::bColor(),
                       prefix::cfi(),     prefix::needle(),   prefix::biopsy(), prefix::m(),
                       prefix::pw(),      prefix::spectrum(), prefix::vibro(),  prefix::strain(),
                       prefix::compound()};
    // The separator is part of the prefix: a space for the modes and "::" for the probe. Names are
    // made by plain joining, so dropping it would change the parameter names.
    EXPECT_EQ(all, (Names{"probe::", "b ", "color ", "b/color ", "cfi ", "needle ", "biopsy ", "m ",
                          "pw ", "spectrum ", "vibro ", "strain ", "compound "}));
    // "::" goes between the path's own elements and not after the prefix, which brings its own. An
    // empty path therefore leaves just the prefix.
    EXPECT_EQ(pathName({{"geometry", "pitch"}, prefix::probe()}), "probe::geometry::pitch");
    EXPECT_EQ(pathName({{}, prefix::probe()}), "probe::");
    EXPECT_EQ(pathName({{}, ""}), "");
}

} // namespace
} // namespace qov::parameter
