/*
 * Checks how YAML text becomes a Data tree and which message comes back when it cannot. One test
 * decodes a valid document and looks at values, defaults and optional fields; the other sends
 * broken documents through decodeError, which turns the exception into text to compare. Both
 * decode without a walker, so an equation in a number field counts as an error. The expected
 * messages spell out the key path from the root down to the failing node, without sequence
 * positions.
 */
#include "gui/acoustic/Data.h"

#include <yaml-cpp/yaml.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace qov::acoustic {
namespace {

// Loading and decoding both sit inside the try, so a YAML syntax error would also come back as
// text. An exception not derived from std::runtime_error passes through and fails the test.
std::string decodeError(const std::string& text) {
    try {
        decodeData(YAML::Load(text));
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "no error";
}

// One group with one application around the given mode entry lines.
std::string withMode(const std::string& modeLines) {
    // The key "mode" starts at column 12, after ten spaces and "- ", so modeLines must indent its
    // own keys by exactly 12 spaces to land in the same mapping.
    return "probes:\n  - models: [A1]\n    applications:\n      - name: default\n        modes:\n"
           "          - mode: b\n" +
           modeLines;
}

TEST(AcousticData, DecodesDefaultsAndOptionalValues) {
    // An empty document and an explicit null both count as an absent list, since "probes" is not
    // required.
    EXPECT_TRUE(decodeData(YAML::Load("")).probes.empty());
    EXPECT_TRUE(decodeData(YAML::Load("probes: ~")).probes.empty());

    // The null "mi display" must leave the default true in place, and quantities appear quoted,
    // unquoted and as a bare number.
    const Data data = decodeData(YAML::Load(R"(probes:
  - models: [J552, J5DRK]
    applications:
      - name: default
        mi display: ~
        modes:
          - mode: pw
            mi max: 0.725
          - mode: b
            frequencies:
              - frequency: "5 MHz"
                mi:
                  - { depth: "16 mm", value: 0.98762 }
                  - { depth: 22.5, value: 0.892491 }
              - frequency: 10 MHz
                mi: []
      - name: other
        tic display: true
        tis display: false
)"));
    ASSERT_EQ(data.probes.size(), 1u);
    const ProbeIndexInfo& group = data.probes[0];
    EXPECT_EQ(group.models, (std::vector<QString>{"J552", "J5DRK"}));
    ASSERT_EQ(group.applications.size(), 2u);
    const ApplicationIndexInfo& def = group.applications[0];
    EXPECT_EQ(def.name, "default");
    EXPECT_TRUE(def.miDisplay && def.tibDisplay && def.tisDisplay);
    EXPECT_FALSE(def.ticDisplay);
    ASSERT_EQ(def.modes.size(), 2u);
    EXPECT_EQ(def.modes[0].mode, Mode::pw);
    // An empty optional never equals 0.725, so this checks presence and value together.
    EXPECT_TRUE(def.modes[0].miMax == 0.725);
    EXPECT_FALSE(def.modes[0].tibMax);
    const ModeIndexInfo& b = def.modes[1];
    ASSERT_EQ(b.frequencies.size(), 2u);
    EXPECT_TRUE(b.frequencies[0].frequency.unit == UnitType::MHz);
    EXPECT_EQ(b.frequencies[0].frequency.value, 5.0);
    ASSERT_EQ(b.frequencies[0].mi.size(), 2u);
    EXPECT_TRUE(b.frequencies[0].mi[0].depth.unit == UnitType::mm);
    // A bare 22.5 decodes with no unit; the decoder does not assume millimetres.
    EXPECT_FALSE(b.frequencies[0].mi[1].depth.unit);
    EXPECT_EQ(b.frequencies[0].mi[1].value, 0.892491);
    EXPECT_TRUE(b.frequencies[1].mi.empty());
    const ApplicationIndexInfo& other = group.applications[1];
    EXPECT_TRUE(other.ticDisplay);
    EXPECT_FALSE(other.tisDisplay);
    EXPECT_TRUE(other.miDisplay);
}

TEST(AcousticData, ErrorTexts) {
    const std::string modeTags = "'mode', 'frequencies', 'mi max', 'tib max', 'tis max', 'tic max'";
    // Each level adds a "Node '<key>': " prefix, so a missing required key is named twice: once as
    // the last path element and once in the message itself.
    const struct {
        std::string text;
        std::string message; ///< the whole text, or its start when it ends in "..."
    } cases[] = {
        {"probes:\n  - applications:\n      - modes: []\n",
         "Node 'probes': Node 'applications': Node 'name': Missing node 'name'"},
        {withMode("            frequency: []\n"),
         "Node 'probes': Node 'applications': Node 'modes': Node 'frequency': Unexpected node, "
         "valid tags are: " +
             modeTags},
        {"probes:\n  - applications:\n      - name: x\n        modes: b\n",
         "Node 'probes': Node 'applications': Node 'modes': Expected sequence (using '-')"},
        {withMode("            frequencies:\n              - frequency: 5 MHz\n"
                  "                mi:\n                  - { depth: 16 furlongs, value: 1 }\n"),
         "Node 'probes': Node 'applications': Node 'modes': Node 'frequencies': Node 'mi': Node "
         "'depth': Could not parse constant value: '16 furlongs'"},
        {withMode("            mi max: \"{x}\"\n"),
         "Node 'probes': Node 'applications': Node 'modes': Node 'mi max': Equation '{x}' cannot "
         "be added to a null list of equations."},
        {"probes:\n  - applications:\n      - name: x\n        modes:\n          - mode: sonar\n",
         "Node 'probes': Node 'applications': Node 'modes': Node 'mode': Unrecognized Mode: "
         "'sonar'; valid values are: ..."},
        {"probes:\n  - models: []\n    groups: []\n",
         "Node 'probes': Node 'groups': Unexpected node, valid tags are: 'models', 'applications'"},
        {withMode("            frequencies:\n              - frequency: 5 MHz\n"
                  "                mi:\n                  - { depth: 16 mm }\n"),
         "Node 'probes': Node 'applications': Node 'modes': Node 'frequencies': Node 'mi': Node "
         "'value': Missing node 'value'"},
    };
    for (const auto& c : cases) {
        // All cases share the assertions below, so the trace shows which YAML text failed.
        SCOPED_TRACE(c.text);
        const std::string error = decodeError(c.text);
        // For the 'sonar' case the three dots are cut off and only the text up to "valid values
        // are: " is compared, leaving the list of modes open. An error shorter than that prefix
        // simply compares unequal.
        if (c.message.size() > 3 && c.message.compare(c.message.size() - 3, 3, "...") == 0) {
            EXPECT_EQ(error.substr(0, c.message.size() - 3),
                      c.message.substr(0, c.message.size() - 3));
        } else {
            EXPECT_EQ(error, c.message);
        }
    }
    // A number or flag that does not convert fails under its key; the text after the prefix is
    // the shared reader's.
    EXPECT_EQ(decodeError(withMode("            tib max: high\n"))
                  .rfind("Node 'probes': Node 'applications': Node 'modes': Node 'tib max': ", 0),
              0u);
    // Searching backwards from position 0 can match only at the very start, so 0 means the prefix
    // is there; "no error" would give npos.
    EXPECT_EQ(decodeError("probes:\n  - applications:\n      - name: x\n        tic display: "
                          "maybe\n")
                  .rfind("Node 'probes': Node 'applications': Node 'tic display': ", 0),
              0u);
}

} // namespace
} // namespace qov::acoustic
