// The needle catalogue: the embedded file, the strict reading of its entries and geometry,
// and the exact errors with their key paths.

#include "gui/workflow/Needle.h"

#include "core/testsupport/ErrorOf.h"
#include "resources/Resources.h"

#include <QFile>

#include <boost/optional/optional_io.hpp>
#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <string>

namespace qov::workflow {
namespace {

using qov::test::errorOf;

std::vector<Needle> parse(const std::string& text) {
    return parseNeedles(YAML::Load(text));
}

// The parsed needles are dropped; only the message of the exception matters, whether it comes from
// the YAML library or from parseNeedles.
std::string parseError(const std::string& text) {
    return errorOf([&] { parse(text); });
}

TEST(NeedleTest, EmbeddedCatalogueHoldsEightNeedlesInFileOrder) {
    // The ":/" paths below resolve only once the resources are registered.
    resources::initialise();
    QFile file(QStringLiteral(":/needles/description.yml"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto needles = parseNeedles(YAML::Load(file.readAll().toStdString()));
    // An assertion rather than an expectation, because the loop indexes the eight-entry order
    // array and later lines read needles[4] and back().
    ASSERT_EQ(needles.size(), 8u);
    const NeedleType order[] = {NeedleType::ulvo091220, NeedleType::ulvo121220,
                                NeedleType::ulvo090920, NeedleType::ulvo120920,
                                NeedleType::murela12,   NeedleType::dovenna12,
                                NeedleType::dovenna14,  NeedleType::other};
    for (std::size_t i = 0; i < needles.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(needles[i].needle, order[i]);
        // Stops the test before the margin is read through an empty optional.
        ASSERT_TRUE(needles[i].geometry);
        EXPECT_EQ(needles[i].geometry->errorMargin, 5.0);
        // Every picture lies beside the catalogue.
        EXPECT_TRUE(QFile::exists(QStringLiteral(":/needles/") + needles[i].icon))
            << needles[i].icon.toStdString();
    }
    EXPECT_EQ(needles[0].text, QStringLiteral("ULVO 0912-20"));
    // Gauge and size are independent optionals: this entry has a gauge of 9.0 without a size, and
    // "other" below has neither, only its margin.
    EXPECT_EQ(needles[0].geometry->gauge, boost::optional<double>(9.0));
    EXPECT_FALSE(needles[0].geometry->size);

    const Needle& murela = needles[4];
    EXPECT_EQ(murela.icon, QStringLiteral("murela.png"));
    EXPECT_EQ(murela.text, QStringLiteral("Murela-12"));
    ASSERT_TRUE(murela.geometry->size);
    EXPECT_EQ(*murela.geometry->size, (NeedleSize{22.0, 6.2, 122.5, 25.0}));

    const Needle& other = needles.back();
    EXPECT_EQ(other.text, QStringLiteral("Other"));
    EXPECT_EQ(*other.geometry, (NeedleGeometry{5.0, boost::none, boost::none}));
}

TEST(NeedleTest, EntriesReadTheirKeysAndConvertLengthsToMillimetres) {
    // The three entries cover a geometry that is left out, one that is null and one that is filled
    // in. Lengths come out in millimetres whatever unit they were written in: 0.5 cm gives 5, 1 cm
    // gives 10 and 0.1 m gives 100.
    const auto needles = parse(R"(
- {needle: none, icon: a.png, text: "{x}"}
- {needle: dovenna14, icon: b.png, text: B, geometry: ~}
- {needle: murela12, icon: c.png, text: C, geometry: {errorMargin: 0.5 cm, size: {aperture: 1 cm, tip: 2 mm, length: 0.1 m}}}
)");
    ASSERT_EQ(needles.size(), 3u);
    // Texts keep braces; a null geometry is no geometry.
    EXPECT_EQ(needles[0].text, QStringLiteral("{x}"));
    EXPECT_FALSE(needles[0].geometry);
    EXPECT_FALSE(needles[1].geometry);
    ASSERT_TRUE(needles[2].geometry);
    EXPECT_DOUBLE_EQ(needles[2].geometry->errorMargin, 5.0);
    EXPECT_FALSE(needles[2].geometry->gauge);
    ASSERT_TRUE(needles[2].geometry->size);
    EXPECT_DOUBLE_EQ(needles[2].geometry->size->aperture, 10.0);
    EXPECT_DOUBLE_EQ(needles[2].geometry->size->length, 100.0);
    // The throw distance may be left out of a size; a missing tip, by contrast, is an error in the
    // next test.
    EXPECT_FALSE(needles[2].geometry->size->throwDistance);
}

TEST(NeedleTest, BrokenCataloguesFailWithTheWholeKeyPath) {
    // Valid by itself, so whatever a case adds to it is the only fault in that entry.
    const std::string entry = "needle: other, icon: o.png, text: O";
    // Each level of nesting puts its own "Node '...': " in front, outermost first, and list
    // positions are not named. Required keys are looked up before unknown ones are refused, so an
    // entry lacking "needle" and holding "colour" reports the missing key. A null entry in the
    // list also counts as lacking "needle". Braces are read as an equation in the type and the
    // gauge, though not in texts.
    const struct {
        std::string text;
        std::string error;
    } cases[] = {
        {"", "Expected sequence (using '-')"},
        {"{" + entry + "}", "Expected sequence (using '-')"},
        {"other", "Expected sequence (using '-')"},
        {"- {" + entry + ", colour: red}",
         "Node 'colour': Unexpected node, valid tags are: 'needle', 'icon', 'text', 'geometry'"},
        {"- {icon: o.png, text: O, colour: red}", "Node 'needle': Missing node 'needle'"},
        {"- {" + entry + "}\n- ~", "Node 'needle': Missing node 'needle'"},
        {"- {needle: '{x}', icon: o.png, text: O}",
         "Node 'needle': Equation '{x}' cannot be added to a null list of equations."},
        {"- {" + entry + ", geometry: {}}",
         "Node 'geometry': Node 'errorMargin': Missing node 'errorMargin'"},
        {"- {" + entry + ", geometry: {errorMargin: 5 mm, size: {aperture: 1 mm, length: 9 mm}}}",
         "Node 'geometry': Node 'size': Node 'tip': Missing node 'tip'"},
        {"- {" + entry + ", geometry: {errorMargin: 5 mm, gauge: '{g}'}}",
         "Node 'geometry': Node 'gauge': Equation '{g}' cannot be added to a null list of "
         "equations."},
        {"- {" + entry + ", geometry: {errorMargin: 5 mm, colour: red}}",
         "Node 'geometry': Node 'colour': Unexpected node, valid tags are: 'errorMargin', "
         "'gauge', 'size'"},
        {"- {" + entry +
             ", geometry: {errorMargin: 5 mm, size: {aperture: 1 mm, tip: 1 mm, "
             "length: 9 mm, width: 2 mm}}}",
         "Node 'geometry': Node 'size': Node 'width': Unexpected node, valid tags are: "
         "'aperture', 'tip', 'length', 'throw distance'"},
    };
    for (const auto& c : cases) {
        // Names the catalogue text in a failure, since the cases have no titles of their own.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseError(c.text), c.error);
    }
}

TEST(NeedleTest, ValuesOfTheWrongKindFail) {
    // Leaves out the needle key, which each call below supplies itself.
    const std::string entry = "icon: o.png, text: O";
    // A length needs a unit of length; a gauge is a plain number.
    for (const char* margin : {"5", "5 MHz", "five mm"}) {
        SCOPED_TRACE(margin);
        const std::string error =
            parseError("- {needle: other, " + entry + ", geometry: {errorMargin: " + margin + "}}");
        // rfind with start position 0 can match only at the beginning, so this is a prefix test.
        // The rest of the message is left open and printed on failure.
        EXPECT_EQ(error.rfind("Node 'geometry': Node 'errorMargin': ", 0), 0u) << error;
    }
    EXPECT_EQ(
        parseError("- {needle: other, " + entry + ", geometry: {errorMargin: 5 mm, gauge: x}}"),
        "Node 'geometry': Node 'gauge': Cannot parse 'x' as equation or double");
    // Type names are case-sensitive: "other" is the type, "Other" merely the text shown for it.
    const std::string unknown = parseError("- {needle: Other, " + entry + "}");
    EXPECT_EQ(unknown.rfind("Node 'needle': Unrecognized NeedleType: 'Other'", 0), 0u) << unknown;
}

} // namespace
} // namespace qov::workflow
