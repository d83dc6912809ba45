/*
 * Checks the labels and rows of the patient demographics section, and the text forms used for
 * DICOM values: person names, length-limited text, dates, sex codes and hexadecimal numbers. Most
 * tests run a table of inputs and print the input when a case fails.
 */
#include "gui/report/Demographics.h"
#include "gui/report/DicomText.h"

#include "Printers.h"

#include <gtest/gtest.h>

namespace qov::report {
namespace {

TEST(Demographics, KnownFieldLabels) {
    struct Case {
        int value;
        const char* label;
    };
    for (const Case& c :
         {Case{0, "Patient ID"}, Case{6, "Date Of Birth"}, Case{7, "LMP"}, Case{8, "EDD"},
          Case{9, ""}, Case{15, "Study Instance UID"}, Case{32, "Timezone Offset From UTC"},
          Case{33, "Scheduled Station AE Title"}, Case{51, "Operator ID"}, Case{52, ""},
          Case{-1, ""}}) {
        EXPECT_EQ(knownFieldLabel(c.value), c.label) << c.value;
    }
    // Covers the whole range, so 9 is shown to be the single number from 0 to 51 without a label.
    for (int value = 0; value < 52; ++value) {
        EXPECT_EQ(knownFieldLabel(value).isEmpty(), value == 9) << value;
    }
}

TEST(Demographics, SectionHasEightRowsInOrder) {
    // With no patient data the rows are still there, each without a value, so the section keeps
    // its shape.
    const FieldSection empty = demographicsSection({});
    EXPECT_EQ(empty.title, QString("Patient Demographics"));
    EXPECT_TRUE(empty.columns.empty());
    QStringList titles;
    for (const ReviewField& row : empty.fields) {
        titles << row.title;
        EXPECT_FALSE(row.value) << row.title.toStdString();
        EXPECT_EQ(row.kind, ReviewField::Text);
    }
    EXPECT_EQ(titles, (QStringList{"Patient ID", "Last Name", "First Name", "Middle Name",
                                   "Date Of Birth", "Gender", "Accession Number", "Operator ID"}));

    exam::FieldInfo patient;
    patient.texts["gender"] = "female";
    patient.texts["operator id"] = "op7";
    // The text and the date share a key on purpose: the birth date row must take the date and
    // ignore the text.
    patient.texts["date of birth"] = "a text is not a date";
    patient.dates["date of birth"] = QDate(1990, 6, 15);
    const FieldSection filled = demographicsSection(patient);
    // The indexes follow the title order checked above: 4 is the birth date, 5 the gender and 7
    // the operator.
    EXPECT_EQ(filled.fields[4].value, QString("6/15/90"));
    EXPECT_EQ(filled.fields[5].value, QString("female"));
    EXPECT_EQ(filled.fields[7].value, QString("op7"));
}

} // namespace
} // namespace qov::report

namespace qov::dicom {
namespace {

TEST(DicomText, PersonNames) {
    struct Case {
        const char* last;
        const char* first;
        const char* middle;
        const char* name;
    };
    // Empty components at the end lose their "^", while one in the middle keeps it so that the
    // middle name stays third: "Doe", "", "Q" gives "Doe^^Q". A delimiter or control character
    // becomes one space each, so "\r\n" leaves two.
    for (const Case& c :
         {Case{"Doe", "", "", "Doe"}, Case{"Doe", "", "Q", "Doe^^Q"}, Case{"", "Ann", "", "^Ann"},
          Case{"", "", "", ""}, Case{"Doe", "Jane", "Q", "Doe^Jane^Q"},
          // Delimiters inside a component cannot shift or split components.
          Case{"Doe^Smith", "A=B", "C\\D", "Doe Smith^A B^C D"},
          Case{"Müller", "Zoë", "", "Müller^Zoë"},
          // Nor can a pasted line end or another control character.
          Case{"Doe\r\n", "A\tB", "C\x7f", "Doe  ^A B^C "}}) {
        EXPECT_EQ(personName(QString::fromUtf8(c.last), QString::fromUtf8(c.first),
                             QString::fromUtf8(c.middle)),
                  c.name);
    }
}

// One value, cut to its characters: a character beyond the Basic Multilingual Plane is two
// UTF-16 units and counts once.
TEST(DicomText, TextValues) {
    const QString wide = QString::fromUtf8("\xF0\x9D\x94\x84"); // U+1D504
    struct Case {
        QString text;
        int maxCharacters;
        QString value;
        bool cut;
    };
    // Fifteen letters and the wide character are 17 UTF-16 units but 16 characters, so they fit a
    // limit of 16. After sixteen letters the wide character is dropped whole, never split in half.
    // A limit of 0 means no limit.
    for (const Case& c :
         {Case{"12345\\67\n", 64, "12345 67 ", false},
          Case{QString(15, 'x') + wide, 16, QString(15, 'x') + wide, false},
          Case{QString(15, 'x') + wide + "y", 16, QString(15, 'x') + wide, true},
          Case{QString(16, 'x') + wide, 16, QString(16, 'x'), true},
          Case{QString(100, 'x'), 0, QString(100, 'x'), false}, Case{"", 16, "", false}}) {
        // Starts as the opposite of the expected flag, so the test fails if textValue leaves it
        // unwritten.
        bool cut = !c.cut;
        EXPECT_EQ(textValue(c.text, c.maxCharacters, &cut), c.value.toStdString()) << c.text.size();
        EXPECT_EQ(cut, c.cut) << c.text.size();
    }
}

TEST(DicomText, ValueForms) {
    EXPECT_EQ(ultrasoundModality(), "US");
    EXPECT_EQ(dateText(QDate(2024, 3, 5)), "20240305");
    EXPECT_EQ(dateText(QDate()), "");
    // 30 February makes an invalid QDate, which gives empty text just like a null date.
    EXPECT_EQ(dateText(QDate(2023, 2, 30)), "");
    // Whole words match in upper or lower case, but an abbreviation such as "f" gives no code.
    for (auto [text, code] : {std::pair{"Female", "F"},
                              {"male", "M"},
                              {"OTHER", "O"},
                              {"Other", "O"},
                              {"", ""},
                              {"f", ""},
                              {"unknown", ""}}) {
        EXPECT_EQ(sexCode(text), code) << text;
    }
    // The result is four lowercase digits of the low 16 bits: 0x12345 loses its leading 1, and -1
    // becomes "ffff".
    for (auto [value, hex] :
         {std::pair{16, "0010"}, {0x7FE0, "7fe0"}, {0x12345, "2345"}, {0, "0000"}, {-1, "ffff"}}) {
        EXPECT_EQ(hexText(value), hex) << value;
    }
}

} // namespace
} // namespace qov::dicom
