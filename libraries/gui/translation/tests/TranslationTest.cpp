/*
 * Tests which translation table ends up installed, judged by the text that a label function
 * returns for JPEG. The fixture holds one `Translation`; constructing it picks and installs a
 * table, so each fixture test builds it with a folder and a language list and then reads the label
 * and, in some, the captured log. The remaining tests call the table check and the label functions
 * directly and need no `Translation`. Teardown destroys the object and runs the pending events, so
 * that one test's table cannot colour the next one's labels.
 */
#include "gui/translation/Translation.h"
#include "gui/translation/Labels.h"
#include "gui/translation/TableCheck.h"

#include "core/testsupport/EventLoop.h"
#include "gui/system/testing/Sources.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

namespace qov::translation {
namespace {

using test::LogCapture;

// The build passes this folder in as a macro; the tables in it are told apart from the resource
// ones by the text they give JPEG.
const QString downloads = QStringLiteral(QOV_DOWNLOAD_TABLES);

// The probe of these tests: it asks for the label afresh on each call, so it shows whichever table
// is installed at that moment.
QString jpeg() {
    return exportFormatName(process::ExportFormat::jpeg);
}

class TranslationTest : public ::testing::Test {
protected:
    // The order matters: the reset gives up the translator, the drained events delete it, and only
    // then must the label be the plain source text again.
    void TearDown() override {
        translation.reset();
        test::drainEvents(); // releases the translators deleted later
        EXPECT_EQ(jpeg(), "JPEG");
    }
    std::unique_ptr<Translation> translation;
};

// The label alone shows that "fr" won. The log adds that it came from the resources, although the
// download folder has a table for "de": a language is looked for in both places before the next
// one gets its turn.
TEST_F(TranslationTest, TheFirstLanguageWinsFromWhereverItLoads) {
    LogCapture info(log::Level::info);
    translation = std::make_unique<Translation>(downloads, nullptr, QStringList{"fr", "de"});
    EXPECT_TRUE(translation->installed());
    EXPECT_EQ(jpeg(), "JPEG (fr)");
    EXPECT_TRUE(info.texts().contains("Loaded translation table: fr"));
    // Qt names the locale made from "fr" with its default territory, hence "fr_FR" here and plain
    // "fr" in the line above.
    EXPECT_TRUE(info.texts().contains("Loading from the QRC translation path a translation "
                                      "table for fr_FR"));
}

TEST_F(TranslationTest, TheDownloadFolderComesBeforeTheResources) {
    translation = std::make_unique<Translation>(downloads, nullptr, QStringList{"de"});
    EXPECT_EQ(jpeg(), "JPEG (de, download)");
    // Destroyed before the second one is built: assigning straight over it would construct the new
    // `Translation` while the old one and its table were still alive.
    translation.reset();
    test::drainEvents();
    // A folder that does not exist holds no table, which leaves the resources as the one source
    // for "de".
    translation = std::make_unique<Translation>("/nonexistent", nullptr, QStringList{"de"});
    EXPECT_EQ(jpeg(), "JPEG (de, resources)");
}

TEST_F(TranslationTest, NoTableForAnyLanguageInstallsNothing) {
    LogCapture warnings(log::Level::warn);
    translation = std::make_unique<Translation>(downloads, nullptr, QStringList{"xx", "yy"});
    EXPECT_FALSE(translation->installed());
    EXPECT_EQ(jpeg(), "JPEG");
    EXPECT_EQ(warnings.texts().last(), "Failed to install the translation table.");
    // Two languages, each sought in two folders, give four warnings, and the closing message makes
    // five.
    EXPECT_EQ(warnings.texts().size(), 5);
}

// The fuzzer's table: a context hash table whose offsets lead out of the table, which Qt
// followed when asked for the language code.
const std::uint8_t damagedTable[] = {
    0x3c, 0xb8, 0x64, 0x18, 0xca, 0xef, 0x9c, 0x95, 0xcd, 0x21, 0x1c, 0xbf, 0x60, 0xa1, 0xbd, 0xdd,
    0xa7, 0x00, 0x00, 0x00, 0x02, 0x70, 0x6c, 0x42, 0x00, 0x00, 0x00, 0x18, 0x00, 0x07, 0x28, 0x47,
    0x00, 0x00, 0x00, 0xa0, 0x00, 0xa9, 0x3f, 0x29, 0x00, 0x00, 0x00, 0x00, 0x05, 0xa6, 0xc8, 0x95,
    0x00, 0x00, 0x00, 0x72, 0x69, 0x00, 0x00, 0x00, 0xdc, 0x03, 0x00, 0x00, 0x25, 0x00, 0x00, 0x14,
    0x6e, 0x00, 0x00, 0x20, 0x00, 0x65, 0x00, 0x6c, 0x00, 0x65, 0x00, 0x6d, 0x00, 0x65, 0x00, 0x6e,
    0x00, 0x74, 0x03, 0x00, 0x00, 0x00, 0x16, 0x00, 0x25, 0x00, 0x6e, 0x00, 0x20, 0x00, 0x65, 0x00,
    0x6c, 0x00, 0x65, 0xff, 0xff, 0xff, 0xff, 0x00, 0x6e, 0x00, 0x74, 0x00, 0x79, 0x03, 0x00, 0x00,
    0x00, 0x18, 0x00, 0x25, 0x00, 0x6e, 0x00, 0x20, 0x00, 0x65, 0x00, 0x6c, 0x00, 0x65, 0x00, 0x6d,
    0x00, 0x65, 0x00, 0x6e, 0x00, 0x74, 0x00, 0xf3, 0x00, 0x77, 0x08, 0x00, 0x00, 0x00, 0x00, 0x06,
    0x00, 0x00, 0x00, 0x0a, 0x25, 0x6e, 0x20, 0x69, 0x74, 0x65, 0x6d, 0x28, 0x73, 0x29, 0x07, 0x00,
    0x00, 0x00, 0x07, 0x43, 0x6f, 0x6e, 0x74, 0x65, 0x78, 0x74, 0x01, 0x03, 0x00, 0x00, 0x00, 0x0c,
    0x01, 0x79, 0x00, 0x72, 0x00, 0xf3, 0x00, 0x64, 0x01, 0x42, 0x00, 0x6f, 0x08, 0x00, 0x00, 0x00,
    0x00, 0x06, 0x00, 0x00, 0x00, 0x06, 0x53, 0x6f, 0x75, 0x72, 0x63, 0x65, 0x07, 0x00, 0x00, 0x00,
    0x07, 0x43, 0x6f, 0x6e, 0x74, 0x65, 0x78, 0x74, 0x01, 0x03, 0x00, 0x00, 0x00, 0x04, 0x00, 0x70,
    0x00, 0x6c, 0x08, 0x00, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00, 0x04, 0x6c, 0x61, 0x6e, 0x67,
    0x07, 0xfe, 0x00, 0x00, 0x1f, 0x54, 0x72, 0x61, 0x6e, 0x73, 0x6c, 0x61, 0x74, 0x69, 0x6f, 0x6e,
    0x5f, 0x54, 0x61, 0x62, 0x6c, 0x65, 0x5f, 0x4c, 0x61, 0x6e, 0x67, 0x75, 0x61, 0x67, 0x65, 0x5f,
    0x43, 0x6f, 0x64, 0x65, 0x01, 0x88, 0x00, 0x00, 0x00, 0x0a, 0x01, 0x01, 0xff, 0x14, 0x02, 0x04,
    0xfd, 0x2c, 0x0a, 0x13,
};

TEST_F(TranslationTest, ADamagedDownloadedTableIsNotLoaded) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile file(QDir(folder.path()).filePath("translations.de.qm"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(damagedTable), sizeof damagedTable);
    // Closing flushes the buffered bytes, so that the loader below sees the complete table on
    // disk.
    file.close();
    LogCapture warnings(log::Level::warn);
    translation = std::make_unique<Translation>(folder.path(), nullptr, QStringList{"de"});
    // The language is not given up with its damaged file: the search goes on to the resources and
    // finds "de" there.
    EXPECT_EQ(jpeg(), "JPEG (de, resources)");
    EXPECT_TRUE(warnings.texts().contains("The translation table " + file.fileName() +
                                          " is damaged and is not loaded"));
}

// Runs the check over the real tables of both folders and then over the damaged bytes, so that it
// is shown neither to refuse good tables nor to accept this bad one.
TEST(TableCheck, PassesEveryTableLreleaseMakesAndNoDamagedOne) {
    int checked = 0;
    for (const QString& folder : {downloads, QStringLiteral(":/translations")}) {
        for (const QString& name : QDir(folder).entryList({"*.qm"})) {
            QFile table(QDir(folder).filePath(name));
            ASSERT_TRUE(table.open(QIODevice::ReadOnly)) << name.toStdString();
            const QByteArray bytes = table.readAll();
            EXPECT_TRUE(isSoundTable(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                     static_cast<std::size_t>(bytes.size())))
                << name.toStdString();
            ++checked;
        }
    }
    // Listing a missing or empty folder gives no names, and the loops would then pass without
    // checking anything. The count catches that; it must be changed when a table is added to or
    // removed from either folder.
    EXPECT_EQ(checked, 4);
    EXPECT_FALSE(isSoundTable(damagedTable, sizeof damagedTable));
}

TEST_F(TranslationTest, OnlyTheDummyLanguageSwitches) {
    translation = std::make_unique<Translation>(downloads, nullptr, QStringList{"fr"});
    // The spy is attached after construction, so it counts just the signals that the two
    // `selectLanguage` calls cause.
    QSignalSpy changed(translation.get(), &Translation::languageChanged);
    translation->selectLanguage("de");
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(jpeg(), "JPEG (fr)");
    translation->selectLanguage("dummy");
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(jpeg(), "[JPEG]");
}

// The casts reach values by number, including ones past the end: user function 17 still has a text
// while 18 gives an empty string, and -1 covers the lower side.
TEST(Labels, GiveTheTextOfKnownValuesOnly) {
    EXPECT_EQ(exportFormatName(process::ExportFormat::dicom), "DICOM");
    EXPECT_EQ(exportFormatName(static_cast<process::ExportFormat>(4)), "");
    EXPECT_EQ(buttonFunctionName(static_cast<comm::Button>(2)), "User Defined");
    EXPECT_EQ(buttonFunctionName(static_cast<comm::Button>(-1)), "");
    EXPECT_EQ(buttonHoldFunctionName(static_cast<comm::ButtonHold>(1)), "Shutdown");
    EXPECT_EQ(userFunctionName(static_cast<driver::UserFunction>(8)), "Auto-Gain Toggle");
    EXPECT_EQ(userFunctionName(static_cast<driver::UserFunction>(17)), "Elastography");
    EXPECT_EQ(userFunctionName(static_cast<driver::UserFunction>(18)), "");
    EXPECT_EQ(wifiOptimizationName(static_cast<connectivity::Optimization>(2)), "Advanced Search");
    EXPECT_EQ(listenPolicyName(static_cast<comm::ListenPolicy>(3)), "Research (5828)");
    EXPECT_EQ(listenPolicyName(static_cast<comm::ListenPolicy>(4)), "");
}

} // namespace
} // namespace qov::translation
