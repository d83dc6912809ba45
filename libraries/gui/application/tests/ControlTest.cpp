// Control records: strict reading with exact texts, nested options and selections.

#include "gui/application/Decode.h"

#include "core/testsupport/ErrorOf.h"

#include "Printers.h"
#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <string>

namespace qov::application {
namespace {

using qov::test::errorOf;

/// The six required keys, one per line.
const std::string required = "id: target depth\nassign: enddepth\nunits: cm\nfrom: 3\nto: 17\n"
                             "start: 8\n";

// Throws whatever the reader throws, so the failure tests can wrap it in errorOf.
Control decodeControl(const std::string& text) {
    Control control;
    meta::decodeRecord(control, YAML::Load(text));
    return control;
}

TEST(ControlTest, ControlsReadTheirKeysInOrder) {
    // With the required keys alone, the optional lists stay empty and the adapter unset, and units
    // must have left its initial value of -1.
    const Control bare = decodeControl(required);
    EXPECT_TRUE(bare.probeModels.empty());
    EXPECT_EQ(bare.id, "target depth");
    EXPECT_EQ(bare.assign, "enddepth");
    EXPECT_FALSE(bare.adapter);
    EXPECT_EQ(bare.units, UnitType::cm);
    EXPECT_EQ(bare.from, 3.0);
    EXPECT_EQ(bare.to, 17.0);
    EXPECT_EQ(bare.start, 8.0);
    EXPECT_TRUE(bare.options.empty());
    EXPECT_TRUE(bare.scripts.empty());

    // Gives every key a value, including an adapter, fractional bounds and nested records, so a
    // key bound to the wrong field is likely to show.
    const Control full = decodeControl(R"(
probe models: [J5-66, Z9WZ]
id: "{depth}"
assign: enddepth
adapter: linear
units: mm
from: 0.5
to: 3
start: 1
options:
  - {id: centerGuideEnabled, enable: "true", icon: menu/guide.svg}
  - {id: rawDataEnabled, enable: "true", disable: "false", icon: menu/raw.svg}
scripts:
  - {from: 0.5, to: 2, script: [a]}
  - {from: 2, to: 3, sequences: [b]}
)");
    EXPECT_EQ(full.probeModels, (std::vector<QString>{"J5-66", "Z9WZ"}));
    // A text field keeps an equation text as written.
    EXPECT_EQ(full.id, "{depth}");
    EXPECT_EQ(full.adapter, boost::optional<QString>(QStringLiteral("linear")));
    EXPECT_EQ(full.units, UnitType::mm);
    // ASSERT rather than EXPECT, because the next line indexes the second element.
    ASSERT_EQ(full.options.size(), 2u);
    EXPECT_EQ(full.options[1].id, "rawDataEnabled");
    ASSERT_EQ(full.scripts.size(), 2u);
    EXPECT_EQ(full.scripts[1].sequences, std::vector<QString>{"b"});
}

// A null value for an optional list counts as no list and raises no error, unlike a scalar such as
// "scripts: deep", which the next test expects to fail.
TEST(ControlTest, NullOrRepeatedListKeysLeaveTheListEmpty) {
    // The first "options" is null, so the list given by the second one is never read.
    const Control control = decodeControl(required + R"(
options:
options:
  - {id: a, enable: "true", icon: i}
scripts: ~
)");
    EXPECT_TRUE(control.options.empty());
    EXPECT_TRUE(control.scripts.empty());
}

TEST(ControlTest, BrokenControlsFailWithExactTexts) {
    const std::string tags = "Unexpected node, valid tags are: 'probe models', 'id', 'assign', "
                             "'adapter', 'units', 'from', 'to', 'start', 'options', 'scripts'";
    // Cuts one whole line out of the required keys. For "id" the match is at 0 and the newline at
    // 16, so 17 characters go, newline included; leaving it would put a blank line in the text.
    // The key must be present in the text.
    const auto without = [](const std::string& key) {
        std::string text = required;
        const auto at = text.find(key + ":");
        return text.erase(at, text.find('\n', at) + 1 - at);
    };
    // The rows also fix precedence and nesting: a null required key counts as missing, a missing
    // "start" is reported ahead of the unknown "help", and an error inside an option or selection
    // carries the outer key as a prefix. An equation such as '{depth}', which the text field "id"
    // keeps, is refused by "from" and "units".
    const struct {
        std::string text;
        std::string error;
    } cases[] = {
        {without("id") + "id:\n", "Node 'id': Missing node 'id'"},
        {without("assign"), "Node 'assign': Missing node 'assign'"},
        {required + "help: depth\n", "Node 'help': " + tags},
        {without("start") + "help: depth\n", "Node 'start': Missing node 'start'"},
        {without("from") + "from: '{depth}'\n",
         "Node 'from': Equation '{depth}' cannot be added to a null list of equations."},
        {without("units") + "units: '{u}'\n",
         "Node 'units': Equation '{u}' cannot be added to a null list of equations."},
        {without("from") + "from: 3cm\n", "Node 'from': Cannot parse '3cm' as equation or double"},
        {required + "scripts: deep\n", "Node 'scripts': Expected sequence (using '-')"},
        {required + "probe models: J5-66\n", "Node 'probe models': Expected sequence (using '-')"},
        {required + "options: [{id: a, enable: b}]\n",
         "Node 'options': Node 'icon': Missing node 'icon'"},
        {required + "scripts: [{from: 3}]\n", "Node 'scripts': Node 'to': Missing node 'to'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(errorOf([&] { decodeControl(c.text); }), c.error);
    }
    const std::string unit = errorOf([&] { decodeControl(without("units") + "units: furlong\n"); });
    // rfind with position 0 tests for a prefix: it returns 0 only if the message begins with this
    // text. What follows is left open and is printed on failure.
    EXPECT_EQ(unit.rfind("Node 'units': Unrecognized UnitType: 'furlong'", 0), 0u) << unit;
}

TEST(ControlTest, ANullElementOfTheListMissesItsId) {
    std::vector<Control> controls;
    const std::string error = errorOf([&] {
        // Decodes the list directly instead of under a record's key, so the message begins with
        // the element's own key and has no outer "Node" prefix as the "options" row above has.
        meta::decodeValue(controls,
                          YAML::Load("- " + std::string("{probe models: [C3]}") + "\n- ~"),
                          boost::none, nullptr);
    });
    EXPECT_EQ(error, "Node 'id': Missing node 'id'");
    // A map in place of the list is refused as a whole, with no key named in the message.
    EXPECT_EQ(
        errorOf([&] { meta::decodeValue(controls, YAML::Load("id: a"), boost::none, nullptr); }),
        "Expected sequence (using '-')");
}

} // namespace
} // namespace qov::application
