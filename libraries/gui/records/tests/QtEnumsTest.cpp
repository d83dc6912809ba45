// Enumerated values as the user interface's integers, the Qt copies and the page files.

#include "gui/records/QtEnums.h"
#include "gui/records/EnumsQt.h"
#include "gui/records/OnScreenDisplays.h"
#include "gui/records/PageQmlFile.h"

#include <QMetaEnum>

#include <gtest/gtest.h>

#include <string>

namespace qov {
namespace {

// Converts a number to the enum and back to int, so that a refused number can be compared with -1.
template <class E>
int fromQtNumber(std::uint32_t value) {
    return static_cast<int>(fromQt<E>(value));
}

TEST(QtEnums, NumbersOutsideTheEnumBecomeMinusOne) {
    // The last accepted and the first refused number together pin the upper end of the enum.
    EXPECT_EQ(fromQtNumber<NeedleType>(8), 8);
    EXPECT_EQ(fromQtNumber<NeedleType>(9), -1);
    // The cast wraps -1 to 4294967295, so it is refused as out of range and comes back as -1.
    EXPECT_EQ(fromQtNumber<NeedleType>(static_cast<std::uint32_t>(-1)), -1);
    EXPECT_EQ(fromQtNumber<parameter::Context>(2), 2);
    EXPECT_EQ(fromQtNumber<process::ExportFormat>(0), 0);
    EXPECT_EQ(fromQtNumber<process::ExportFormat>(4), -1);
    EXPECT_EQ(fromQtNumber<NotificationType>(3), -1);
    EXPECT_EQ(fromQtNumber<workflow::FieldType>(4), 4);
    EXPECT_EQ(toQt(Flip::both), 3);
    // The cast makes a value that no enumerator has; toQt has to answer -1 instead of passing the
    // 4 through.
    EXPECT_EQ(toQt(static_cast<Flip>(4)), -1);
    EXPECT_EQ(toQt(static_cast<upload::Status>(-1)), -1);
    EXPECT_EQ(toQt(dicom::cecho::Status::notEchoed), 3);
    EXPECT_EQ(toQt(model::LabelType::type1), 1);
    EXPECT_EQ(toQt(static_cast<TopLevelPage>(4)), -1);
    // The landed context conversion is the same template.
    EXPECT_EQ(static_cast<int>(fromQt<parameter::Context>(3)), -1);
    // These also require both conversions to work in constant expressions; a mismatch stops the
    // build, not the test run.
    static_assert(toQt(ContextType::vibro) == 2);
    static_assert(static_cast<int>(fromQt<ContextType>(3)) == -1);
}

// The enclosing namespaces below qov become a prefix joined with underscores, and only the first
// of them gets a capital: dicom::cecho gives Dicom_cecho. An enum directly in qov, such as
// TopLevelPage, has no prefix.
TEST(QtEnums, TypeNames) {
    EXPECT_STREQ(qtTypeName<dicom::cecho::Status>(), "Dicom_cecho_Status");
    EXPECT_STREQ(qtTypeName<TopLevelPage>(), "TopLevelPage");
    EXPECT_STREQ(qtTypeName<parameter::Context>(), "Parameter_Context");
    EXPECT_STREQ(qtTypeName<process::ExportFormat>(), "Process_ExportFormat");
    EXPECT_STREQ(qtTypeName<model::LabelType>(), "Model_LabelType");
}

/// The keys of a Qt copy, in value order, with the values of the core enum's table.
template <class Copy, class E>
void expectKeys(const std::vector<std::string>& keys) {
    // This compiles only for an enum that is declared to Qt's meta-object system, so it also
    // checks that declaration.
    const QMetaEnum meta = QMetaEnum::fromType<typename Copy::Enum>();
    // The size checks are assertions because the loop below indexes both lists with the same i; a
    // mere expectation would let it read past the end of the shorter one.
    ASSERT_EQ(static_cast<std::size_t>(meta.keyCount()), keys.size()) << meta.name();
    const auto values = enums::values<E>();
    ASSERT_EQ(values.size(), keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // An unknown key yields -1, so a misspelt key fails here as well as a wrong value.
        EXPECT_EQ(meta.keyToValue(keys[i].c_str()), static_cast<int>(values[i])) << keys[i];
    }
}

// Keys have a capital first letter and the rest in lower case, so notEchoed becomes Notechoed and
// frameRate becomes Framerate. A renamed or added enumerator must be followed in these lists.
TEST(QtEnums, CopiesCarryTheEnumsValues) {
    expectKeys<ContextTypeQt, ContextType>({"BColor", "Spectrum", "Vibro"});
    expectKeys<NotificationTypeQt, NotificationType>({"Info", "Warn", "Error"});
    expectKeys<dicom::cecho::StatusQt, dicom::cecho::Status>(
        {"Inprogress", "Success", "Failed", "Notechoed"});
    expectKeys<process::ExportFormatQt, process::ExportFormat>({"Dicom", "Jpeg", "Png", "Bmp"});
    expectKeys<process::OnScreenDisplayQt, process::OnScreenDisplay>(
        {"Depth", "Framerate", "Patientname", "Patientid", "Battery", "Temperature"});
}

// Each display is one bit, so several fit in one integer: depth is 1 and battery is 16, which
// together make 17.
TEST(QtEnums, OnScreenDisplaysAreAFlagSet) {
    process::OnScreenDisplays shown = process::OnScreenDisplay::depth;
    shown |= process::OnScreenDisplay::battery;
    EXPECT_EQ(static_cast<int>(shown), 17);
    EXPECT_TRUE(shown.testFlag(process::OnScreenDisplay::battery));
    EXPECT_FALSE(shown.testFlag(process::OnScreenDisplay::frameRate));
}

TEST(PageQmlFile, PagesAndNoPage) {
    EXPECT_EQ(workflow::pageQmlFile(workflow::Page::patient), QString("worksheet/patient"));
    EXPECT_EQ(workflow::pageQmlFile(workflow::Page::indications), QString("worksheet/indications"));
    // Reached by its number, so the test also fixes review at 2.
    EXPECT_EQ(workflow::pageQmlFile(static_cast<workflow::Page>(2)), QString("worksheet/review"));
    EXPECT_EQ(workflow::pagePath(workflow::Page::impressions), QString("worksheet/impressions"));
    // The numbers just past both ends name no page. The check is for a null string, which an empty
    // but non-null one would not pass.
    EXPECT_TRUE(workflow::pageQmlFile(static_cast<workflow::Page>(4)).isNull());
    EXPECT_TRUE(workflow::pageQmlFile(static_cast<workflow::Page>(-1)).isNull());
}

} // namespace
} // namespace qov
