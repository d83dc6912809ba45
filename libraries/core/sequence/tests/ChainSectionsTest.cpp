// The processing chains ("imageprocessing") and imaging configurations ("imaging").

#include "ProcessingDocument.h"

#include "core/testsupport/ErrorOf.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qov::sequence::processing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Chain names stand here out of byte order, so a writer that keeps the input order shows up in the
// expected text below. The ids `1` and `01` differ only as texts, and `off`, `No` and `~` are
// three spellings the reader has to take for `enabled`. The last configuration names a chain that
// is not defined.
const char* const chains = R"(
imageprocessing:
 cfi:
  - { type: lineformation, id: cfi }
  - { type: cfilf, id: cfi, enabled: "{cfiActivated}" }
 bmode:
  - { type: lineformation , id: 1 }
  - { type: rawdata, id: iq, enabled: "{rawDataEnabled} && !{rfModeEnabled}" }
  - { type: envlog, id: 01, enabled: off }
  - { type: stream, id: 1, enabled: No }
 25_needle: []
 15_needle:
  - { type: needle, id: 15, enabled: ~ }
imaging:
 - { seq: center, imgpro: bmode }
 - { seq: regular, imgpro: cfi, enabled: "{alt} == false" }
 - { seq: left, imgpro: missing, enabled: false }
)";

// `enabled` defaults to true as in a step read without that key, so the expectations spell out
// only the disabled steps.
ProcessInfo step(ProcessType type, const std::string& id, bool enabled = true) {
    return {type, id, enabled};
}

TEST(ChainSections, ChainsAndConfigurations) {
    const auto producer = parse(chains);
    const ProcessingDocument& doc = producer.value;
    // Nothing has been evaluated yet: the rawdata step carries an equation but still holds the
    // default true, while `off` and `No` are constants and already read as false.
    EXPECT_THAT(doc.imageprocessing.at("bmode"),
                ElementsAre(step(ProcessType::lineformation, "1"), step(ProcessType::rawdata, "iq"),
                            step(ProcessType::envlog, "01", false),
                            step(ProcessType::stream, "1", false)));
    EXPECT_TRUE(doc.imageprocessing.at("25_needle").empty());
    // A null `enabled` counts as not given and leaves the default true.
    EXPECT_TRUE(doc.imageprocessing.at("15_needle").front().enabled);
    // "left" refers to a chain that does not exist and still parses, so references from imaging to
    // imageprocessing are not checked here.
    EXPECT_THAT(doc.imaging, ElementsAre(ImageConfig{"center", "bmode", true},
                                         ImageConfig{"regular", "cfi", true},
                                         ImageConfig{"left", "missing", false}));

    // With these inputs `{rawDataEnabled} && !{rfModeEnabled}` is true && !false = true, and
    // `{alt} == false` is false because alt is true. The cfi step and the "regular" configuration
    // therefore flip from their default, while the rawdata step stays true.
    const auto produced = producer.produce({{"cfiActivated", false},
                                            {"rawDataEnabled", true},
                                            {"rfModeEnabled", false},
                                            {"alt", true}});
    EXPECT_FALSE(produced.imageprocessing.at("cfi").at(1).enabled);
    EXPECT_TRUE(produced.imageprocessing.at("bmode").at(1).enabled);
    EXPECT_FALSE(produced.imaging.at(1).enabled);

    // Chains in byte order, steps on one line, an empty chain keeps its key, and an equation
    // on "enabled" is written although the step holds the default until evaluated.
    const std::string text = rewrite(producer);
    // Constants come out normalised: `off` and `No` become false, and the `~` of the needle step
    // disappears because it left the default in place.
    EXPECT_EQ(text, "imageprocessing:\n"
                    "  15_needle:\n    - {type: needle, id: 15}\n"
                    "  25_needle: []\n"
                    "  bmode:\n"
                    "    - {type: lineformation, id: 1}\n"
                    "    - {type: rawdata, id: iq, enabled: \"{rawDataEnabled} && "
                    "!{rfModeEnabled}\"}\n"
                    "    - {type: envlog, id: 01, enabled: false}\n"
                    "    - {type: stream, id: 1, enabled: false}\n"
                    "  cfi:\n"
                    "    - {type: lineformation, id: cfi}\n"
                    "    - {type: cfilf, id: cfi, enabled: \"{cfiActivated}\"}\n"
                    "imaging:\n"
                    "  - {seq: center, imgpro: bmode}\n"
                    "  - {seq: regular, imgpro: cfi, enabled: \"{alt} == false\"}\n"
                    "  - {seq: left, imgpro: missing, enabled: false}");
    // Comparing values alone would miss a lost equation, since an unevaluated field holds its
    // default either way; comparing the rewritten text as well catches it.
    const auto again = parse(text);
    EXPECT_EQ(again.value, doc);
    EXPECT_EQ(rewrite(again), text);
    EXPECT_EQ(again.value.imageprocessing.at("bmode").at(2).id, "01") << "ids stay texts";

    for (const std::string empty : {"", "imageprocessing: ~\nimaging:",
                                    "imageprocessing: {}\n"
                                    "imaging: []"}) {
        // The empty `cfilf` section is dropped on writing just like the two under test, which
        // leaves `{}` for the whole document.
        const auto none = read(empty + "\ncfilf: {}");
        EXPECT_TRUE(none.imageprocessing.empty() && none.imaging.empty()) << empty;
        EXPECT_EQ(write(none), "{}") << empty;
    }
}

TEST(ChainSections, TypeEquationsAndErrors) {
    const auto producer = parse("imageprocessing: {x: [{type: '{kind}', id: 1}]}");
    // A type given by an equation has no usable default, so it holds -1 until `produce` evaluates
    // it.
    EXPECT_EQ(static_cast<int>(producer.value.imageprocessing.at("x").at(0).type), -1);
    EXPECT_EQ(producer.produce({{"kind", std::string("flashsuppress")}})
                  .imageprocessing.at("x")
                  .at(0)
                  .type,
              ProcessType::flashsuppress);
    // The input exists but is a quantity where the enum needs a text; the message names both types
    // and quotes the equation.
    EXPECT_THAT(qov::test::produceError(producer, {{"kind", Quantity(2)}}),
                StartsWith("Attempt to retrieve parameter 'equation' as type string when type "
                           "is quantity when evaluating equation '{kind}'"));
    // Only `rewrite` can write this document, because it has the equations at hand. `write` sees
    // the bare value, meets the type -1 and fails.
    EXPECT_EQ(rewrite(producer), "imageprocessing:\n  x:\n    - {type: \"{kind}\", id: 1}");
    EXPECT_EQ(qov::test::errorOf([&] { write(producer.value); }), "Unrecognized ProcessType: -1");

    // Messages nest the path from the outside in and give no index for the step within the chain.
    const std::string chain = "Node 'imageprocessing': Node 'bmode': ";
    // Missing required keys are reported before unknown ones: `Type` leads to "Missing node
    // 'type'", not to an unexpected node. A null step is treated like an empty map and fails the
    // same way, whereas a null chain is rejected for not being a sequence.
    expectCases({
        {"imageprocessing: [1]", "Node 'imageprocessing': Expected map"},
        {"imageprocessing: {bmode: }", chain + "Expected sequence (using '-')"},
        {"imageprocessing: {bmode: {type: envlog}}", chain + "Expected sequence (using '-')"},
        {"imaging: {seq: a}", "Node 'imaging': Expected sequence (using '-')"},
        {"imageprocessing: {bmode: [{Type: envlog, id: 1}]}",
         chain + "Node 'type': Missing node 'type'"},
        {"imageprocessing: {bmode: [~]}", chain + "Node 'type': Missing node 'type'"},
        {"imageprocessing: {bmode: [{type: envlog}]}", chain + "Node 'id': Missing node 'id'"},
        {"imageprocessing: {bmode: [{type: envlog, id: 1, mode: 2}]}",
         chain + "Node 'mode': Unexpected node, valid tags are: 'type', 'id', 'enabled'"},
        {"imageprocessing: {bmode: [{type: envlog, id: 1, enabled: maybe}]}",
         chain + "Node 'enabled': Cannot parse 'maybe' as equation or boolean"},
        {"imaging: [{imgpro: bmode}]", "Node 'imaging': Node 'seq': Missing node 'seq'"},
        {"imaging: [{seq: a, imgpro: b, chain: c}]",
         "Node 'imaging': Node 'chain': Unexpected node, valid tags are: 'seq', 'imgpro', "
         "'enabled'"},
    });
    EXPECT_THAT(processingReadError("imageprocessing: {bmode: [{type: flash, id: 1}]}"),
                StartsWith(chain + "Node 'type': Unrecognized ProcessType: 'flash'; valid "
                                   "values are: "));
    // The id `{x}` passes as plain text, so the first failure is at `enabled`, whose equation
    // cannot be stored by a plain read.
    EXPECT_THAT(processingReadError("imageprocessing: {bmode: [{type: envlog, id: '{x}', enabled: "
                                    "'{on}'}]}"),
                StartsWith(chain + "Node 'enabled': Equation '{on}' cannot be added"));
    EXPECT_THAT(processingReadError("imageprocessing: {bmode: [envlog]}"), StartsWith(chain));
    // Without a walker tree braces in a text are kept as they are.
    EXPECT_EQ(read("imaging: [{seq: '{s}', imgpro: b}]").imaging.at(0).seq, "{s}");
}

} // namespace
} // namespace qov::sequence::processing
