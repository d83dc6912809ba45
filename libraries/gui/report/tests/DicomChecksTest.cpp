/*
 * Runs the DICOM names and dates built by the report code through DCMTK's own value checks, so the
 * format is judged by the toolkit rather than by expected strings alone.
 */
#include "gui/report/DicomText.h"

#include <dcmtk/dcmdata/dcvrda.h>
#include <dcmtk/dcmdata/dcvrpn.h>

#include <gtest/gtest.h>

namespace qov::dicom {
namespace {

// The "1" asks for exactly one value; a backslash separates values in DICOM, so one left in a name
// would count as two.
bool validName(const std::string& name) {
    return DcmPersonName::checkStringValue(name.c_str(), "1").good();
}

TEST(DicomChecks, NamesAndDatesPassTheToolkitsChecks) {
    for (const auto& [last, first, middle] : {std::tuple{"Doe", "", "Q"},
                                              {"", "Ann", ""},
                                              {"Doe", "Jane", "Quinn"},
                                              {"Doe^Smith", "A=B", "C\\D"},
                                              {"^", "=", "\\"}}) {
        const std::string name = personName(last, first, middle);
        EXPECT_TRUE(validName(name)) << name;
    }
    // The same components joined as given would be refused: the check catches the fault.
    EXPECT_FALSE(validName("Doe^Smith^A=B^C\\D"));

    EXPECT_TRUE(DcmDate::checkStringValue(dateText(QDate(2024, 3, 5)).c_str(), "1").good());
    EXPECT_TRUE(DcmDate::checkStringValue(dateText(QDate(1901, 12, 31)).c_str(), "1").good());
}

} // namespace
} // namespace qov::dicom
