// Script selections: strict reading with exact texts, and the range rule that chooses the
// selection for a control value.

#include "gui/application/Decode.h"

#include "core/testsupport/ErrorOf.h"

#include "Printers.h"
#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <cmath>
#include <limits>
#include <string>

namespace qov::application {
namespace {

using qov::test::errorOf;

// Decodes into a default record and lets exceptions pass, so the same helper serves both the
// reading and the error tests.
Script decodeScript(const std::string& text) {
    Script script;
    meta::decodeRecord(script, YAML::Load(text));
    return script;
}

TEST(ScriptTest, SelectionsReadTheirRangeAndNameListsAsWritten) {
    // The range is all that a selection must have; the three name lists stay empty.
    const Script bare = decodeScript("{from: 3, to: 7}");
    EXPECT_EQ(bare, (Script{3.0, 7.0, {}, {}, {}}));
    // Reversed ranges and names are not checked; a name twice stays twice.
    const Script full = decodeScript(R"(
from: 7
to: 1.5
script: [J5/general, dtgc/mla8]
sequences: [mla_64]
parameters: [common/common, ' spaced ', common/common]
)");
    // The range runs backwards, from 7 to 1.5, and is neither swapped nor refused.
    EXPECT_EQ(full.from, 7.0);
    EXPECT_EQ(full.to, 1.5);
    EXPECT_EQ(full.script, (std::vector<QString>{"J5/general", "dtgc/mla8"}));
    EXPECT_EQ(full.sequences, std::vector<QString>{"mla_64"});
    // The quotes in the YAML keep the blanks around "spaced", and decoding must not trim them.
    EXPECT_EQ(full.parameters,
              (std::vector<QString>{"common/common", " spaced ", "common/common"}));
}

TEST(ScriptTest, BrokenSelectionsFailWithExactTexts) {
    // Fields are read before unknown keys are looked for: with "to" missing and "adapter" unknown,
    // the missing "to" is reported. A null "from" counts as missing, and "From" is unknown even
    // though "from" is present, because keys are case-sensitive.
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"{to: 7}", "Node 'from': Missing node 'from'"},
        {"{from: ~, to: 7}", "Node 'from': Missing node 'from'"},
        {"{from: 3, to: 7, script: J5/general}", "Node 'script': Expected sequence (using '-')"},
        {"{from: 3, to: 7, adapter: linear}",
         "Node 'adapter': Unexpected node, valid tags are: 'from', 'to', 'script', 'sequences', "
         "'parameters'"},
        {"{from: 3, adapter: linear}", "Node 'to': Missing node 'to'"},
        {"{from: '{depth}', to: 7}",
         "Node 'from': Equation '{depth}' cannot be added to a null list of equations."},
        {"{from: 3cm, to: 7}", "Node 'from': Cannot parse '3cm' as equation or double"},
        {"{from: 3, to: 7, From: 3}",
         "Node 'From': Unexpected node, valid tags are: 'from', 'to', 'script', 'sequences', "
         "'parameters'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(errorOf([&] { decodeScript(c.text); }), c.error);
    }
}

// Builds selections that differ in their ranges alone, since the choice under test depends on
// nothing else.
std::vector<Script> ranges(std::initializer_list<std::pair<double, double>> list) {
    std::vector<Script> scripts;
    for (const auto& [from, to] : list) {
        scripts.push_back(Script{from, to, {}, {}, {}});
    }
    return scripts;
}

TEST(ScriptTest, SelectionForAValueIsTheFirstHalfOpenRangeHoldingIt) {
    // The answer is an index into the list, so "no selection" needs its own value and cannot be
    // confused with index 0.
    const auto none = boost::optional<std::size_t>();
    const auto contiguous = ranges({{3, 7}, {7, 10}, {10, 17}});
    const auto gap = ranges({{3, 5}, {6, 9}});
    const auto overlap = ranges({{3, 8}, {5, 10}});
    const struct {
        // A reference, so the named lists above must outlive the table. The empty list written in
        // place lives as long as the table, because brace initialisation binds it to this member.
        const std::vector<Script>& scripts;
        double value;
        boost::optional<std::size_t> chosen;
    } cases[] = {
        {contiguous, 3, 0u},
        {contiguous, 6.99, 0u},
        // At a shared boundary the later selection wins.
        {contiguous, 7, 1u},
        {contiguous, 17, 2u},
        // The last selection has no upper bound.
        {contiguous, 40, 2u},
        {contiguous, 2.5, none},
        {contiguous, std::numeric_limits<double>::quiet_NaN(), none},
        {gap, 5.5, none},
        {gap, 6, 1u},
        {overlap, 6, 0u},
        {overlap, 9, 1u},
        {std::vector<Script>{}, 5, none},
    };
    // In the overlap, 6 lies in both 3 to 8 and 5 to 10 and the first is chosen; 9 is past the
    // first, so the second is. The gap leaves 5.5 without a selection. NaN fails every comparison,
    // so not even the open-ended last range takes it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(selectionFor(c.scripts, c.value), c.chosen);
    }
}

} // namespace
} // namespace qov::application
