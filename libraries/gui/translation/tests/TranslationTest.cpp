#include "gui/translation/Translation.h"
#include "gui/translation/Labels.h"

#include "core/testsupport/EventLoop.h"
#include "gui/system/testing/Sources.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace qov::translation {
namespace {

using test::LogCapture;

const QString downloads = QStringLiteral(QOV_DOWNLOAD_TABLES);

QString jpeg() {
    return exportFormatName(process::ExportFormat::jpeg);
}

class TranslationTest : public ::testing::Test {
protected:
    void TearDown() override {
        translation.reset();
        test::drainEvents(); // releases the translators deleted later
        EXPECT_EQ(jpeg(), "JPEG");
    }
    std::unique_ptr<Translation> translation;
};

TEST_F(TranslationTest, TheFirstLanguageWinsFromWhereverItLoads) {
    LogCapture info(log::Level::info);
    translation = std::make_unique<Translation>(downloads, nullptr, QStringList{"fr", "de"});
    EXPECT_TRUE(translation->installed());
    EXPECT_EQ(jpeg(), "JPEG (fr)");
    EXPECT_TRUE(info.texts().contains("Loaded translation table: fr"));
    EXPECT_TRUE(info.texts().contains("Loading from the QRC translation path a translation "
                                      "table for fr_FR"));
}

TEST_F(TranslationTest, TheDownloadFolderComesBeforeTheResources) {
    translation = std::make_unique<Translation>(downloads, nullptr, QStringList{"de"});
    EXPECT_EQ(jpeg(), "JPEG (de, download)");
    translation.reset();
    test::drainEvents();
    translation = std::make_unique<Translation>("/nonexistent", nullptr, QStringList{"de"});
    EXPECT_EQ(jpeg(), "JPEG (de, resources)");
}

TEST_F(TranslationTest, NoTableForAnyLanguageInstallsNothing) {
    LogCapture warnings(log::Level::warn);
    translation = std::make_unique<Translation>(downloads, nullptr, QStringList{"xx", "yy"});
    EXPECT_FALSE(translation->installed());
    EXPECT_EQ(jpeg(), "JPEG");
    EXPECT_EQ(warnings.texts().last(), "Failed to install the translation table.");
    EXPECT_EQ(warnings.texts().size(), 5);
}

TEST_F(TranslationTest, OnlyTheDummyLanguageSwitches) {
    translation = std::make_unique<Translation>(downloads, nullptr, QStringList{"fr"});
    QSignalSpy changed(translation.get(), &Translation::languageChanged);
    translation->selectLanguage("de");
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(jpeg(), "JPEG (fr)");
    translation->selectLanguage("dummy");
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(jpeg(), "[JPEG]");
}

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
