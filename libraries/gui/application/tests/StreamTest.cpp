// Stream records: strict reading with exact texts, and the streams offered for a probe.

#include "gui/application/Catalogue.h"
#include "gui/application/Decode.h"

#include "Printers.h"
#include "core/testsupport/ErrorOf.h"

#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <string>

namespace qov::application {
namespace {

using qov::test::errorOf;

// Decodes one stream record from YAML text; errors pass through to the caller.
Stream decodeStream(const std::string& text) {
    Stream stream;
    meta::decodeRecord(stream, YAML::Load(text));
    return stream;
}

TEST(StreamTest, StreamsReadTheirKeys) {
    const Stream bare = decodeStream("{id: mModeEnabled, icon: m}");
    // The record is built by position, so a field added or moved in Stream shifts the values here.
    // An id and an icon are enough for a valid stream.
    EXPECT_EQ(bare, (Stream{{}, "mModeEnabled", "m", {}, {}, {}, {}, {}, {}}));

    // Two keys contain a space, "probe models" and "works with". The id is quoted because a bare
    // {cfi} would be a YAML map and not a text.
    const Stream full = decodeStream(R"(
probe models: [C3, L7]
id: "{cfi}"
icon: cfi
works with: [pwModeEnabled, mModeEnabled]
script: [cfi]
sequences: [cfi, compound]
parameters: [cfi/curved]
options:
  - {id: needleColorize, enable: "true", disable: "false", icon: menu/needle.svg}
permissions: [developer]
)");
    EXPECT_EQ(full.probeModels, (std::vector<QString>{"C3", "L7"}));
    EXPECT_EQ(full.id, "{cfi}");
    EXPECT_EQ(full.worksWith, (std::vector<std::string>{"pwModeEnabled", "mModeEnabled"}));
    EXPECT_EQ(full.script, std::vector<QString>{"cfi"});
    EXPECT_EQ(full.sequences, (std::vector<QString>{"cfi", "compound"}));
    EXPECT_EQ(full.parameters, std::vector<QString>{"cfi/curved"});
    // Stops the test if the list is empty, because the next line indexes it.
    ASSERT_EQ(full.options.size(), 1u);
    EXPECT_EQ(full.options[0].icon, QStringLiteral("menu/needle.svg"));
    EXPECT_EQ(full.permissions, std::vector<Permission>{Permission::developer});
}

TEST(StreamTest, BrokenStreamsFailWithExactTexts) {
    // A missing id is reported ahead of the unknown "adapter", so fields are read before keys are
    // checked. An error inside an option carries "options" in front of its own key. For
    // permissions the text '{p}' fails for not being a sequence, before its braces matter.
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"{id: cfiModeEnabled}", "Node 'icon': Missing node 'icon'"},
        {"{icon: cfi, adapter: linear}", "Node 'id': Missing node 'id'"},
        {"{id: a, icon: cfi, adapter: linear}",
         "Node 'adapter': Unexpected node, valid tags are: 'probe models', 'id', 'icon', 'works "
         "with', 'script', 'sequences', 'parameters', 'options', 'permissions'"},
        {"{id: a, icon: cfi, works with: pwModeEnabled}",
         "Node 'works with': Expected sequence (using '-')"},
        {"{id: a, icon: cfi, options: [{id: b, icon: i}]}",
         "Node 'options': Node 'enable': Missing node 'enable'"},
        {"{id: a, icon: cfi, permissions: '{p}'}",
         "Node 'permissions': Expected sequence (using '-')"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(errorOf([&] { decodeStream(c.text); }), c.error);
    }
}

TEST(StreamTest, StreamsForAModelAreTheExactMatchesInDescriptorOrder) {
    Application application;
    // The first and last streams share an id and differ in models and parameters. The second names
    // no models, and the third serves L7 alone.
    application.streams = {
        decodeStream("{probe models: [C3, L7], id: cfiModeEnabled, icon: cfi}"),
        decodeStream("{id: mModeEnabled, icon: m}"),
        decodeStream("{probe models: [L7], id: pwModeEnabled, icon: pw}"),
        decodeStream("{probe models: [C3], id: cfiModeEnabled, icon: cfi, parameters: [phased]}"),
    };
    // Lists the ids of the streams offered for a model, with "+" after those that have parameters.
    // The mark tells the two cfiModeEnabled streams apart.
    const auto icons = [&](const QString& model) {
        std::vector<std::string> result;
        for (const Stream& stream : streamsFor(application, model)) {
            result.push_back(stream.id + (stream.parameters.empty() ? "" : "+"));
        }
        return result;
    };
    // Both streams with the same id are kept, in descriptor order; a later one does not replace an
    // earlier one.
    EXPECT_EQ(icons("C3"), (std::vector<std::string>{"cfiModeEnabled", "cfiModeEnabled+"}));
    EXPECT_EQ(icons("L7"), (std::vector<std::string>{"cfiModeEnabled", "pwModeEnabled"}));
    // Exact and case-sensitive; a stream without models is offered to none.
    EXPECT_TRUE(icons("c3").empty());
    // An empty model name must not match the stream whose model list is empty.
    EXPECT_TRUE(icons("").empty());
    // A trailing blank is not trimmed before the comparison.
    EXPECT_TRUE(icons("C3 ").empty());
}

} // namespace
} // namespace qov::application
