/*
 * Tests loading probe models from the embedded resource tree: registry entries, definitions,
 * adapter files merged onto them, and the listing of model folders. Names pass a plain-name check
 * before they become paths, so failures come in two kinds, an unknown model or a file that cannot
 * be opened. The last test parses text directly and needs no resources.
 */
#include "core/probe/Registry.h"
#include "core/probe/Parse.h"
#include "core/testsupport/ErrorOf.h"
#include "resources/Resources.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace qov::probe {
namespace {

using qov::test::errorOf;

class ProbeRegistry : public ::testing::Test {
protected:
    // The embedded tree has to be registered before any lookup, since the default base is the
    // resource root.
    void SetUp() override { resources::initialise(); }
};

TEST_F(ProbeRegistry, LoadsTheAuthoredDefinitionsWithinTheirLimits) {
    const Probe linear = loadDefinition("L7", boost::none);
    EXPECT_EQ(linear.geometry.type, Type::linear);
    EXPECT_EQ(linear.geometry.elements, 128);
    EXPECT_DOUBLE_EQ(linear.geometry.pitch, 300.0);
    EXPECT_EQ(linear.capabilities.hardware, driver::HardwareVersion::v2);
    EXPECT_FALSE(linear.adapter);
    // Guards the dereference below; a failure ends the test at this point.
    ASSERT_TRUE(linear.defaults);
    EXPECT_DOUBLE_EQ(linear.defaults->depth, 4.0);

    const Probe curved = loadDefinition("C3", boost::none);
    EXPECT_EQ(curved.geometry.type, Type::curved);
    EXPECT_DOUBLE_EQ(curved.geometry.radius, 50.0);
    EXPECT_FALSE(curved.adapter);
}

TEST_F(ProbeRegistry, AnAdapterFileIsMergedOntoTheDefinition) {
    const Probe plain = loadDefinition("C3", boost::none);
    const Probe fitted = loadDefinition("C3", QString("flat"));
    ASSERT_TRUE(fitted.adapter);
    EXPECT_EQ(fitted.adapter->type, AdapterType::linear);
    EXPECT_DOUBLE_EQ(fitted.geometry.lensOffset(fitted.adapter), 3.0);
    // With the adapter removed the probe must equal the plain one, which shows that the merge
    // changed nothing else.
    Probe withoutAdapter = fitted;
    withoutAdapter.adapter = boost::none;
    EXPECT_EQ(withoutAdapter, plain);
}

TEST_F(ProbeRegistry, FindsTheRegistryEntryWithFrequencyAndGuides) {
    const Description linear = findModel("L7");
    EXPECT_EQ(linear.model, "L7");
    EXPECT_EQ(linear.dicomType, dicom::TransducerType::linear);
    // The frequency is in kHz: 7500 for the 7.5 MHz model.
    EXPECT_DOUBLE_EQ(linear.marketingFrequency, 7500.0);
    EXPECT_TRUE(linear.biopsy.empty());

    const Description curved = findModel("C3");
    EXPECT_DOUBLE_EQ(curved.marketingFrequency, 3500.0);
    EXPECT_EQ(curved.dicomType, dicom::TransducerType::curvedLinear);
    // The size is asserted first because the next line indexes the list.
    ASSERT_EQ(curved.biopsy.size(), 1u);
    EXPECT_EQ(curved.biopsy[0].geometry, (BiopsyGeometry{12.0, 0.0, 2.0, 20.0}));
}

TEST_F(ProbeRegistry, ModelNamesAreTheEmbeddedModelFoldersInAscendingOrder) {
    // Lists the embedded models in full, so adding one means updating this line.
    EXPECT_EQ(modelNames(), (QStringList{"C3", "L7"}));
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // Created out of order, so the expected result depends on sorting; upper case comes before
    // lower case.
    for (const char* folder : {"probe/b", "probe/A", "probe/a"}) {
        ASSERT_TRUE(QDir(root.path()).mkpath(folder));
    }
    // A plain file beside the folders must not be listed as a model.
    QFile(QDir(root.path()).filePath("probe/file")).open(QIODevice::WriteOnly);
    EXPECT_EQ(modelFolders(QDir(root.path())), (QStringList{"A", "a", "b"}));
}

// Codes and adapter names from stored captures must never leave the model folders.
TEST_F(ProbeRegistry, UnknownOrUnsafeNamesAreUnknownModels) {
    struct Case {
        QString code;
        boost::optional<QString> adapter;
    };
    // "X9" is a plain name without an entry, and findModel reports it just as it does a name that
    // is not plain.
    EXPECT_EQ(errorOf([] { findModel("X9"); }), "Cannot find probe model 'X9'");
    // The last two cases pair the existing model C3 with an adapter name that is not plain. The
    // error still reads as an unknown model and quotes the code, not the adapter.
    for (const Case& c : {Case{"", boost::none}, Case{"../probe/C3", boost::none},
                          Case{"..", boost::none}, Case{"C3\\..", boost::none},
                          Case{"C3", QString("../../L7/definition")}, Case{"C3", QString("..")}}) {
        const std::string expected = "Cannot find probe model '" + c.code.toStdString() + "'";
        EXPECT_EQ(errorOf([&] { loadDefinition(c.code, c.adapter); }), expected)
            << c.code.toStdString();
        // findModel takes no adapter, and C3 on its own would be found, so those cases are left
        // out here.
        if (!c.adapter) {
            EXPECT_EQ(errorOf([&] { findModel(c.code); }), expected) << c.code.toStdString();
        }
    }
}

TEST_F(ProbeRegistry, AMissingFileNamesItsPath) {
    // A plain but unknown code passes the name check in loadDefinition and fails on opening the
    // file, unlike in findModel.
    EXPECT_EQ(errorOf([] { loadDefinition("X9", boost::none); }),
              "Could not open descriptor: :/probe/X9/definition.yml");
    // The definition of C3 exists, so the path named is that of the adapter file.
    EXPECT_EQ(errorOf([] { loadDefinition("C3", QString("none")); }),
              "Could not open descriptor: :/probe/C3/adapters/none.yml");
}

TEST(ParseProbe, DecodesEnumsByNameAndChecksTheWholeRecord) {
    // Kept apart from the other sections so that the checks below can leave out or replace the
    // geometry. Units are converted on reading: a pitch of 0.4 mm is stored as 400 µm.
    const std::string geometry = "geometry: {type: curved, elements: 64, pitch: 0.4 mm, "
                                 "radius: 20 mm, lensthickness: 1 mm}\n";
    const std::string rest = "capabilities: {default line density: 64, tx-channels: 32, "
                             "rx-channels: 32, nbeamformers: 2, tx-clock-freq: 80 MHz, "
                             "rx-clock-freq: 40 MHz, hardware: v1}\n"
                             "stackinfo: {elevationHeight: 5 mm, elevationFocus: 30 mm, "
                             "center-freq: 5 MHz, low-range-freq: 3 MHz, "
                             "upper-range-freq: 7 MHz}\n";
    const Probe probe = parseProbe(geometry + rest);
    EXPECT_EQ(probe.geometry.type, Type::curved);
    EXPECT_DOUBLE_EQ(probe.geometry.pitch, 400.0);
    EXPECT_EQ(probe.capabilities.hardware, driver::HardwareVersion::v1);

    // A part left out is checked as its defaulted record.
    EXPECT_EQ(errorOf([&] { parseProbe(geometry); }),
              "Value 0 for default line density is less than min of 1");
    // These two expect some failure and leave its text open: "flat" names no array type, and
    // "colour" is a key the record does not have.
    EXPECT_NE(errorOf([&] { parseProbe(rest + "geometry: {type: flat}\n"); }), "no error");
    EXPECT_NE(errorOf([&] { parseProbe(geometry + rest + "colour: red\n"); }), "no error");
}

} // namespace
} // namespace qov::probe
