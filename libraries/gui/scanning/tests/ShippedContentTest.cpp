// The embedded resource tree holds every file that a shipped file or the code names: the
// presets, probes and adapters of the applications, the workflows' needles and tables, the
// colour maps of the presets, the probe pictures and the acoustic data of the sample probes.

#include "core/enums/Names.h"
#include "core/image/MapSettings.h"
#include "core/parameter/DefinitionsFile.h"
#include "core/probe/ModelTable.h"
#include "core/probe/Registry.h"
#include "core/testsupport/ErrorOf.h"
#include "core/units/Quantity.h"
#include "core/util/YamlMerge.h"
#include "gui/acoustic/Data.h"
#include "gui/application/Catalogue.h"
#include "gui/application/PresetTexts.h"
#include "gui/workflow/Needle.h"
#include "gui/workflow/Workflow.h"
#include "resources/Resources.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>

#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace qov {
namespace {

// A path that cannot be opened reads as an empty array, the same as an empty file. A missing
// resource therefore does not fail here; the code that parses the bytes sees empty text.
QByteArray readResource(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// For empty text yaml-cpp gives a null node and does not throw, so a missing file reaches the
// decoder as null. Malformed text throws, and a call made outside `check` then ends the test.
YAML::Node loadResource(const QString& path) {
    return YAML::Load(readResource(path).toStdString());
}

// Tests gather faults in a list and compare it with an empty one at their end, so one run reports
// all that is missing rather than the first case. A new fixture object is made for each test, so
// the list starts empty.
class ShippedContent : public ::testing::Test {
protected:
    // Runs once, before the first test, since the tests look up ":/" paths.
    static void SetUpTestSuite() { resources::initialise(); }

    /// Notes a fault under the name of the file that names the missing one.
    void check(const std::string& owner, const std::function<void()>& read) {
        // The text "no error" is the success marker of `errorOf`; any other text is recorded as
        // the failure. If the helper's wording changed, each successful read would be listed as a
        // fault.
        const std::string failure = test::errorOf(read);
        if (failure != "no error") {
            faults.push_back(owner + ": " + failure);
        }
    }
    void expectFile(const std::string& owner, const QString& path) {
        // A folder does not pass as a file. An empty icon name, for example, leaves the path
        // ":/needles/", which is reported although the folder exists.
        if (!QFileInfo(path).isFile()) {
            faults.push_back(owner + " names " + path.toStdString() + ", which is not in the tree");
        }
    }

    const QDir root{QStringLiteral(":")};
    std::vector<std::string> faults;
};

TEST_F(ShippedContent, EveryPresetProbeAndAdapterAnApplicationNamesIsInTheTree) {
    for (const auto& [id, application] : application::catalogue()) {
        const std::string owner = "application '" + id.toStdString() + "'";
        // A set, because a model may be listed as a probe and again under several controls, yet
        // needs one registry lookup.
        std::set<QString> models;
        for (const auto& probe : application.probes) {
            models.insert(probe.model);
        }
        for (const auto& control : application.control) {
            for (const QString& model : control.probeModels) {
                models.insert(model);
                // The adapter belongs to the control, so the load is repeated for each pair of
                // model and adapter. A model listed by two controls is loaded twice here but
                // looked up once below.
                check(owner, [&] { application::loadProbeTexts(root, model, control.adapter); });
            }
            for (const auto& selection : control.scripts) {
                // Each kind of text has its own check; in a shared one, a missing script would
                // keep the sequences and parameters from being tried.
                check(owner, [&] { application::loadScriptTexts(root, selection); });
                check(owner, [&] { application::loadSequencesTexts(root, selection); });
                check(owner, [&] { application::loadParametersTexts(root, selection); });
            }
        }
        for (const QString& model : models) {
            // The result is dropped, as only an error from the lookup matters.
            check(owner, [&] { probe::findModel(model); });
        }
        const std::vector<application::Stream>& streams = application.streams;
        // The streams are loaded as one list, so each of these three calls adds at most one fault
        // however many streams the application has.
        check(owner, [&] { application::loadStreamScriptTexts(root, streams, {}); });
        check(owner, [&] { application::loadStreamSequencesTexts(root, streams, {}); });
        check(owner, [&] { application::loadStreamParametersTexts(root, streams); });
    }
    // Comparing with an empty vector, rather than testing for emptiness, makes a failure print the
    // collected faults.
    EXPECT_EQ(faults, std::vector<std::string>{});
}

TEST_F(ShippedContent, EveryNeedleAndTableAWorkflowNamesIsInTheTree) {
    const QString catalogue = QStringLiteral(":/needles/description.yml");
    std::set<QString> needles;
    // This parse is not wrapped in `check`: without the catalogue there is nothing to compare the
    // workflows with, so an error ends the test at once.
    for (const workflow::Needle& needle : workflow::parseNeedles(loadResource(catalogue))) {
        // The catalogue holds enum values while workflows hold texts, so the enum's name is stored
        // for the comparison below.
        needles.insert(QString::fromStdString(enums::toString(needle.needle)));
        expectFile("the needle catalogue", QStringLiteral(":/needles/") + needle.icon);
    }
    // The generic workflow lies outside ":/applications", which the iterator scans, so it is added
    // by hand.
    QStringList descriptions{QStringLiteral(":/generic/workflow/description.yml")};
    QDirIterator it(QStringLiteral(":/applications"), {QStringLiteral("workflow.yml")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        descriptions << it.next();
    }
    // The generic path is in the list from the start. A size of 1 thus means that the scan found
    // no application workflow, and the test would otherwise pass with hardly anything checked.
    ASSERT_GT(descriptions.size(), 1);
    for (const QString& path : descriptions) {
        const std::string owner = path.toStdString();
        workflow::Workflow read;
        // When parsing throws, the error is noted and `read` stays default-constructed, so the
        // loop goes on to the remaining workflows.
        check(owner, [&] { read = workflow::parseWorkflow(readResource(path).toStdString()); });
        for (const QString& needle : read.needles) {
            if (needles.count(needle) == 0) {
                faults.push_back(owner + " names the needle '" + needle.toStdString() +
                                 "', which the needle catalogue does not hold");
            }
        }
        // Workflows give the bare table name: "x" is looked for as ":/tables/x.yml".
        for (const QString& table : read.authors) {
            expectFile(owner, QStringLiteral(":/tables/") + table + QStringLiteral(".yml"));
        }
    }
    EXPECT_EQ(faults, std::vector<std::string>{});
}

TEST_F(ShippedContent, EveryColourMapAPresetNamesIsInTheTree) {
    std::size_t maps = 0;
    // There is no name filter, so each file below the folder has to parse as definitions. The
    // parse is not wrapped in `check`, so an exception from it ends the test.
    QDirIterator it(QStringLiteral(":/parameters"), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const parameter::Definitions preset = parameter::parseDefinitions(loadResource(path));
        for (const auto& [name, text] : preset.params) {
            // Tests for the ending "map id", six characters long. "color map id" has 12, so the
            // comparison starts at index 6 and matches. The length test must come first: for a
            // shorter name the unsigned subtraction wraps round and `compare` throws
            // std::out_of_range.
            if (name.size() < 6 || name.compare(name.size() - 6, 6, "map id") != 0) {
                continue;
            }
            ++maps;
            // Two different faults are told apart: an id for which no path is given, and an id
            // whose path is given but has no file behind it.
            const auto map = colorMapPath(text);
            if (!map) {
                faults.push_back(path.toStdString() + " gives '" + name + "' the refused id '" +
                                 text + "'");
            } else {
                expectFile(path.toStdString() + " ('" + name + "')", QString::fromStdString(*map));
            }
        }
    }
    // Guards against a pass with nothing checked, for instance if the folder were empty or the
    // parameters no longer ended in "map id".
    EXPECT_GT(maps, 0u);
    EXPECT_EQ(faults, std::vector<std::string>{});
}

TEST_F(ShippedContent, EveryProbeRowHasAPicture) {
    std::set<QString> models;
    for (const auto& [id, application] : application::catalogue()) {
        for (const auto& probe : application.probes) {
            models.insert(probe.model);
        }
    }
    // A model without a picture of its own, and one the tree does not know, in both
    // generations of serial.
    models.insert(QStringLiteral("B2"));
    for (const QString& model : models) {
        for (const char* serial : {"SN1234", "WZ1234"}) {
            const QString path = probe::modelImagePath(model, serial);
            SCOPED_TRACE(model.toStdString() + " " + serial + ": " + path.toStdString());
            // Loading the image also decodes it, so a file that exists but is not a readable
            // picture fails too. The expectation does not stop the loop, and the trace above says
            // which model and serial it was.
            EXPECT_FALSE(QImage(path).isNull()) << "no picture";
        }
    }
}

TEST_F(ShippedContent, EverySampleProbeHasAcousticDataForTheFrequenciesItsPresetsUse) {
    const acoustic::Data data = acoustic::decodeData(loadResource(":/acoustic/data.yml"));
    // Returns a pointer into `data`, which must outlive its use. A group that lists the model but
    // has no "default" entry does not end the search; later groups are still tried.
    const auto defaultOf = [&data](const QString& model) -> const acoustic::ApplicationIndexInfo* {
        for (const auto& group : data.probes) {
            if (std::find(group.models.begin(), group.models.end(), model) != group.models.end()) {
                for (const auto& application : group.applications) {
                    if (application.name == QStringLiteral("default")) {
                        return &application;
                    }
                }
            }
        }
        return nullptr;
    };
    for (const auto& [id, application] : application::catalogue()) {
        std::set<QString> served;
        for (const auto& control : application.control) {
            for (const QString& model : control.probeModels) {
                // A model takes the first control that lists it.
                if (!served.insert(model).second) {
                    continue;
                }
                const std::string owner =
                    "application '" + id.toStdString() + "' for " + model.toStdString();
                const acoustic::ApplicationIndexInfo* found = defaultOf(model);
                if (!found) {
                    faults.push_back(owner + ": no acoustic data for the model");
                    continue;
                }
                const auto b = std::find_if(
                    found->modes.begin(), found->modes.end(),
                    [](const acoustic::ModeIndexInfo& m) { return m.mode == acoustic::Mode::b; });
                if (b == found->modes.end()) {
                    faults.push_back(owner + ": no B-mode acoustic data");
                    continue;
                }
                // The MI by depth is read at the transmit frequency of the selection.
                for (const auto& selection : control.scripts) {
                    std::vector<std::string> texts;
                    // An error while loading ends the test here; the first test is the one that
                    // lists such errors under the application's name.
                    for (const QByteArray& text :
                         application::loadParametersTexts(root, selection)) {
                        texts.push_back(text.toStdString());
                    }
                    // The texts are merged before parsing, so the frequency checked is that of the
                    // whole selection and not of a single file.
                    const auto params =
                        parameter::parseDefinitions(parseAndMergeYaml(texts)).params;
                    const auto tx = params.find("tx frequency");
                    // A selection without a transmit frequency has nothing to look up and is no
                    // fault.
                    if (tx == params.end()) {
                        continue;
                    }
                    const auto frequency = Quantity::parse(tx->second);
                    // An assertion and not an expectation, because the value is dereferenced
                    // below.
                    ASSERT_TRUE(frequency) << tx->second;
                    const bool listed = std::any_of(
                        b->frequencies.begin(), b->frequencies.end(), [&](const auto& entry) {
                            // Both sides are converted to MHz and compared exactly, so units may
                            // differ but values may not: 2.5 MHz does not match 2.51 MHz. A
                            // frequency without any depths counts as not listed.
                            return !entry.mi.empty() && entry.frequency.valueIn(UnitType::MHz) ==
                                                            frequency->valueIn(UnitType::MHz);
                        });
                    if (!listed) {
                        faults.push_back(owner + ": no B-mode MI at " + tx->second);
                    }
                }
            }
        }
    }
    EXPECT_EQ(faults, std::vector<std::string>{});
}

/// Resource folders that the embedding application supplies, not this tree.
const char* const hostSupplied[] = {":/firmware", ":/pictograms", ":/translations", ":/licenses",
                                    ":/res/"};

TEST_F(ShippedContent, EveryResourcePathTheCodeNamesIsInTheTree) {
    // The sources are read from disk at run time, so the test needs the source tree at the path
    // compiled into it.
    const QDir source(QStringLiteral(QOV_SOURCE_ROOT));
    // A whole literal, without placeholders such as "<name>" or "%1".
    const QRegularExpression literal(QStringLiteral(R"re("(?:qrc)?(:/[^"<>%\s]*)")re"));
    std::size_t named = 0;
    for (const QString& folder :
         {QStringLiteral("libraries"), QStringLiteral("plugin"), QStringLiteral("tools")}) {
        QDirIterator it(source.filePath(folder), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // Tests name their own fixtures and made-up paths.
            if (path.contains(QStringLiteral("/tests/")) ||
                path.contains(QStringLiteral("/fuzz/"))) {
                continue;
            }
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
            // The file is searched as plain text, so a quoted path inside a comment counts as
            // well.
            auto matches = literal.globalMatch(QString::fromUtf8(file.readAll()));
            while (matches.hasNext()) {
                // Group 1 leaves out the optional "qrc", so "qrc:/a/b.svg" is looked up as
                // ":/a/b.svg", the form that QFileInfo understands.
                const QString resource = matches.next().captured(1);
                // Matching is by prefix: ":/firmware" covers all that starts so, while ":/res/"
                // with its closing slash does not cover ":/resources".
                const bool supplied =
                    std::any_of(std::begin(hostSupplied), std::end(hostSupplied),
                                [&](const char* prefix) { return resource.startsWith(prefix); });
                if (supplied) {
                    continue;
                }
                ++named;
                // Existence is enough here, unlike in `expectFile`, because code may name a folder
                // and append the file name later.
                if (!QFileInfo::exists(resource)) {
                    faults.push_back(source.relativeFilePath(path).toStdString() + " names " +
                                     resource.toStdString() + ", which is not in the tree");
                }
            }
        }
    }
    // Fails if the folders or the pattern yield no path at all, which would leave the fault list
    // empty for the wrong reason.
    EXPECT_GT(named, 0u);
    EXPECT_EQ(faults, std::vector<std::string>{});
}

} // namespace
} // namespace qov
