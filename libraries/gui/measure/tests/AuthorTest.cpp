/*
 * Exercises loading an Author from a named resource and parsing one from a YAML node. The load
 * tests go through file names and rely on the fixture resources under :/tables/, while the parse
 * tests feed inline YAML and so can reach single malformed nodes. Errors surface as
 * std::runtime_error, whose text is compared because it carries the path of nested nodes down to
 * the failing one. Equations in braces need a walker tree to be registered in; without one they
 * are an error where a number is expected.
 */
#include "gui/measure/calculation/Author.h"

#include "core/meta/Producer.h"

#include <yaml-cpp/yaml.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace qov::measure {
namespace {

// Equality on the strings and ranges is exact, so an edit to the obstetric fixture has to be
// mirrored here.
TEST(LoadAuthor, ReadsEveryField) {
    const Author author = loadAuthor(QStringLiteral("obstetric"));
    EXPECT_EQ(author.title, "Obstetric");
    ASSERT_EQ(author.equations.size(), 5u);
    EXPECT_TRUE(author.tables.empty());

    const Equation& efw = author.equations[0];
    EXPECT_EQ(efw.id, QUuid("{1f67b3ba-108b-4d7e-a2cc-fd3e1cf9054e}"));
    EXPECT_EQ(efw.label, "EFW");
    EXPECT_EQ(efw.tag, "estimated fetal weight");
    EXPECT_TRUE(efw.forceUnits);
    EXPECT_FALSE(efw.group);
    EXPECT_TRUE(efw.units == UnitType::g);
    EXPECT_FALSE(efw.range);
    ASSERT_EQ(efw.inputs.size(), 1u);
    EXPECT_EQ(efw.inputs[0],
              (EquationInput{"gestational age", "ga", UnitType::weeks, Range{10, 40}}));
    EXPECT_EQ(efw.equation, "exp(0.578 + (0.332 * {ga}) - (0.00354 * {ga}^2))");
    EXPECT_EQ(efw.reference, "...");

    // Entries 3 and 1 show the values that entry 0 does not have: forceUnits off, a length unit
    // and a range that is set.
    const Equation& afi = author.equations[3];
    EXPECT_FALSE(afi.forceUnits);
    EXPECT_TRUE(afi.units == UnitType::cm);
    EXPECT_TRUE(author.equations[1].range == Range({12, 42}));
}

TEST(LoadAuthor, Failures) {
    // Names that would reach other resources fail as missing files.
    for (const char* name : {"missing", "../fixtures/secret", "..", "sub\\x", ""}) {
        // The expected path holds the name unchanged, so "../fixtures/secret" has to be reported
        // as ":/tables/../fixtures/secret.yml" and the empty name as ":/tables/.yml".
        const std::string path = std::string(":/tables/") + name + ".yml";
        try {
            loadAuthor(QString::fromLatin1(name));
            // FAIL returns from the test body, so the first name that loads ends the loop and the
            // untitled case below is not reached.
            FAIL() << name;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "Could not open descriptor: " + path);
        }
    }
    try {
        loadAuthor(QStringLiteral("untitled"));
        FAIL();
    } catch (const std::runtime_error& e) {
        // Here the descriptor opens but does not parse; just the mention of the title node is
        // checked, not the full wording.
        EXPECT_NE(std::string(e.what()).find("title"), std::string::npos) << e.what();
    }
}

} // namespace
} // namespace qov::measure

namespace qov::measure {
namespace {

// Turns the outcome into text so that a table of cases can compare it. YAML::Load sits inside the
// try as well, and yaml-cpp exceptions derive from std::runtime_error, so a syntax error in a case
// would show up as its text too.
std::string parseError(const std::string& text) {
    try {
        parseAuthor(YAML::Load(text));
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "no error";
}

// Stops inside the first equation, with its keys indented by four spaces, so that a case can
// append further keys of the same map. The label is left out on purpose for the case that reports
// it missing.
const char* const equationHead = R"(title: T
equations:
  - id: "{6E1D2C3B-0A4F-4E5D-8C7B-1A2B3C4D5E6F}"
    tag: t
    equation: "{a}"
    reference: "..."
)";

TEST(ParseAuthor, ErrorTexts) {
    const std::string label = "    label: L\n";
    const struct {
        std::string text;
        std::string message; ///< the whole text, or its start when it ends in "..."
    } cases[] = {
        {"", "Node 'title': Missing node 'title'"},
        {std::string(equationHead) + label + "    forceunits: true\n",
         "Node 'equations': Node 'forceunits': Unexpected node, valid tags are: 'id', 'label', "
         "'tag', 'forceUnits', 'group', 'units', 'range', 'inputs', 'equation', 'reference'"},
        {std::string(equationHead) + "    bogus: 1\n",
         "Node 'equations': Node 'label': Missing node 'label'"},
        {std::string(equationHead) + label + "    units: gram\n",
         "Node 'equations': Node 'units': Unrecognized UnitType: 'gram'; valid values are: ..."},
        {std::string(equationHead) + label + "    range: { from: \"{x}\", to: 2 }\n",
         "Node 'equations': Node 'range': Node 'from': Equation '{x}' cannot be added to a null "
         "list of equations."},
        {std::string(equationHead) + label + "    inputs: { tag: a }\n",
         "Node 'equations': Node 'inputs': Expected sequence (using '-')"},
        {std::string(equationHead) + label + "    inputs:\n      - { tag: a, as: a }\n",
         "Node 'equations': Node 'inputs': Node 'units': Missing node 'units'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string error = parseError(c.text);
        const std::string ellipsis = "...";
        // For the units case the comparison ends after "valid values are: ", so the list of units
        // may grow without touching this test. Both sides are cut to the same length, the message
        // without its three dots.
        if (c.message.size() > 3 && c.message.compare(c.message.size() - 3, 3, ellipsis) == 0) {
            EXPECT_EQ(error.substr(0, c.message.size() - 3),
                      c.message.substr(0, c.message.size() - 3));
        } else {
            EXPECT_EQ(error, c.message);
        }
    }
}

// The alias "grams" yields the same unit as g, and ids compare as QUuid values, so the case of the
// hex digits does not matter. Without a walker the equation text keeps its braces.
TEST(ParseAuthor, AcceptsAliasesLowerCaseIdsAndBracedText) {
    const Author author = parseAuthor(YAML::Load(R"(title: T
equations:
  - id: "{6e1d2c3b-0a4f-4e5d-8c7b-1a2b3c4d5e6f}"
    label: L
    tag: t
    units: grams
    equation: "{a} + {b}"
    reference: "..."
)"));
    ASSERT_EQ(author.equations.size(), 1u);
    EXPECT_EQ(author.equations[0].id, QUuid("{6E1D2C3B-0A4F-4E5D-8C7B-1A2B3C4D5E6F}"));
    EXPECT_TRUE(author.equations[0].units == UnitType::g);
    EXPECT_EQ(author.equations[0].equation, "{a} + {b}");
    // The equations node may be absent, unlike the title, and then gives an empty list.
    EXPECT_TRUE(parseAuthor(YAML::Load("title: only")).equations.empty());
}

// With a walker, braces are accepted in a bool and in a range limit, which fail with a null tree
// as the range case of ErrorTexts shows. The bool reads false and the plain limit beside the
// equation keeps its 2, while the tree reports that it now holds equations.
TEST(ParseAuthor, AWalkerTreeKeepsEquations) {
    const auto tree = meta::makeRootWalker<Author>();
    const Author author = parseAuthor(YAML::Load(R"(title: T
equations:
  - id: "{6e1d2c3b-0a4f-4e5d-8c7b-1a2b3c4d5e6f}"
    label: L
    tag: t
    forceUnits: "{strict}"
    range: { from: "{low}", to: 2 }
    equation: "{a}"
    reference: "..."
)"),
                                      tree.get());
    ASSERT_EQ(author.equations.size(), 1u);
    EXPECT_FALSE(author.equations[0].forceUnits);
    ASSERT_TRUE(author.equations[0].range);
    EXPECT_EQ(author.equations[0].range->to, 2.0);
    EXPECT_FALSE(tree->hasNoEquations());
}

TEST(ListAuthors, YmlFilesInNameOrder) {
    // The fixtures also hold "Shouty.YML", which is not listed.
    EXPECT_EQ(listAuthors(), (std::vector<QString>{"assorted", "obstetric", "untitled"}));
}

} // namespace
} // namespace qov::measure
