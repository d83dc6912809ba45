// The presets that the sample applications name parse as the parse coordinator would parse
// them: for every probe model the first control serving it, every selection with all the
// model's streams active, in the form its own sequences files give.

#include "gui/application/Catalogue.h"
#include "gui/application/PresetTexts.h"

#include "Printers.h"
#include "core/parameter/DefinitionsFile.h"
#include "core/probe/Parse.h"
#include "core/sequence/Blocks.h"
#include "core/sequence/Compression.h"
#include "core/sequence/Script.h"
#include "core/sequence/Sequences.h"
#include "core/util/YamlMerge.h"
#include "resources/Resources.h"

#include <QDirIterator>

#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <string>
#include <vector>

namespace qov::application {
namespace {

// Keeps the order of the texts, so callers decide by concatenation which ones come first in the
// merge.
YAML::Node merged(const QList<QByteArray>& texts) {
    std::vector<std::string> list;
    for (const QByteArray& text : texts) {
        list.push_back(text.toStdString());
    }
    return parseAndMergeYaml(list);
}

/// Parses one selection with the given streams active; returns whether it is in block form.
bool parseSelection(const QDir& base, const Control& control, const Script& selection,
                    const QString& model, const std::vector<Stream>& offered, bool streamsOn) {
    // Ignores the stream it is given and answers the same for all of them, so a pass runs with
    // either every offered stream or none.
    const StreamFilter active = [streamsOn](const Stream&) { return streamsOn; };
    // The parsed script is dropped; what counts is that no exception is thrown. The selection's
    // own texts precede those of the streams.
    sequence::parseScript(
        merged(loadScriptTexts(base, selection) + loadStreamScriptTexts(base, offered, active)));
    // Kept apart from the stream texts because the form is decided by the selection's own files,
    // while the parsers receive both merged.
    const QList<QByteArray> own = loadSequencesTexts(base, selection);
    const YAML::Node sequences = merged(own + loadStreamSequencesTexts(base, offered, active));
    const bool blocks = hasBlocksText(own);
    if (blocks) {
        sequence::parseBlocks(sequences);
    } else {
        // Table-form sequences go through one more step after parsing, as compression can fail on
        // events that parse.
        auto parsed = sequence::parseSequences(sequences);
        sequence::compressRepeatingEvents(parsed.value);
    }
    // Without an adapter in the control this is the probe definition alone.
    probe::parseProbe(merged(loadProbeTexts(base, model, control.adapter)));
    // The stream parameters take no filter, so they are merged in even when streamsOn is false.
    parameter::parseDefinitions(
        merged(loadParametersTexts(base, selection) + loadStreamParametersTexts(base, offered)));
    return blocks;
}

TEST(SamplePresetsTest, EverySelectionOfTheSampleTreeParses) {
    resources::initialise();
    const QDir base(QStringLiteral(":"));
    // The loops would pass without checking anything if the catalogue were empty; comparing these
    // counts at the end rules that out.
    int selections = 0;
    int blockSelections = 0;
    for (const auto& [id, application] : catalogue()) {
        for (const auto& probe : application.probes) {
            // Takes the first control whose models contain this one exactly. Later controls that
            // also serve the model are not visited for it.
            const auto control = std::find_if(
                application.control.begin(), application.control.end(), [&](const Control& c) {
                    return std::count(c.probeModels.begin(), c.probeModels.end(), probe.model) > 0;
                });
            // A probe that no control serves is not a failure; it merely adds nothing to the
            // counts.
            if (control == application.control.end()) {
                continue;
            }
            const std::vector<Stream> offered = streamsFor(application, probe.model);
            for (const Script& selection : control->scripts) {
                // Each selection is parsed twice, first by itself and then with its streams, so a
                // failure that streams bring in is traced separately.
                for (bool streamsOn : {false, true}) {
                    SCOPED_TRACE(id.toStdString() + " " + probe.model.toStdString() + " from " +
                                 std::to_string(selection.from) + (streamsOn ? " streams" : ""));
                    // Catching inside the loop turns an exception into a non-fatal failure, and
                    // the remaining selections are still checked.
                    try {
                        const bool blocks = parseSelection(base, *control, selection, probe.model,
                                                           offered, streamsOn);
                        // Counts in one of the two passes, so that a selection counts once. The
                        // line is reached only after a successful parse, so a failing selection
                        // also lowers the total.
                        if (!streamsOn) {
                            ++selections;
                            blockSelections += blocks;
                        }
                    } catch (const std::exception& error) {
                        ADD_FAILURE() << error.what();
                    }
                }
            }
        }
    }
    // Selections count per probe: a control with three selections that is chosen for two probes
    // adds six. Changes to the sample tree therefore move these totals.
    EXPECT_EQ(selections, 15);
    EXPECT_EQ(blockSelections, 2);
}

TEST(SamplePresetsTest, EmbeddedSequencesFilesHoldTheirForm) {
    resources::initialise();
    QStringList blocks;
    QStringList blocksOnly;
    // Subdirectories is needed to reach files in nested folders such as sequences/blocks.
    QDirIterator it(QStringLiteral(":/sequences"), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        // This test must come first, since a block-form text also contains "blocks:" and would
        // otherwise land in the second list.
        if (isBlocksText(text)) {
            blocks.append(path);
        } else if (text.contains("blocks:")) {
            blocksOnly.append(path);
        } else {
            // Every table-form file parses on its own and carries no repeat instructions.
            SCOPED_TRACE(path.toStdString());
            auto parsed = sequence::parseSequences(YAML::Load(text.toStdString()));
            EXPECT_NO_THROW(sequence::compressRepeatingEvents(parsed.value));
        }
    }
    EXPECT_EQ(blocks, QStringList{":/sequences/blocks/linear.yml"});
    // The iterator promises no order, so the paths are sorted before they are compared with a
    // fixed list.
    blocksOnly.sort();
    EXPECT_EQ(blocksOnly,
              (QStringList{":/sequences/blocks/compound.yml", ":/sequences/blocks/steer.yml"}));
}

} // namespace
} // namespace qov::application
