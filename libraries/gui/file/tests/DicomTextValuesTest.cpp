// What a user types or pastes into the exam's fields reaches a DICOM file as one valid value
// of its attribute's representation: a PACS that reads the first value of "12345\67" would
// file the images under another patient.

#include "gui/file/DicomWriter.h"
#include "gui/file/tests/ExportFixtures.h"

#include "core/testsupport/LogRecords.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcelem.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace qov::file {
namespace {

using namespace testing;

/// The value as read back, and its characters.
struct ReadValue {
    std::string text;
    // Number of values the toolkit counts in the element; it stays 0 when the element is absent.
    unsigned long vm = 0;
    // Unicode code points, not bytes or UTF-16 units, because the limits in the cases are counted
    // in characters.
    int characters = 0;
};

// A missing element is recorded as a failure and gives the default value, so the test goes on and
// its later checks fail too.
ReadValue readValue(DcmDataset& data, const DcmTagKey& tag) {
    ReadValue read;
    DcmElement* element = nullptr;
    if (data.findAndGetElement(tag, element).bad() || element == nullptr) {
        ADD_FAILURE() << "no " << tag.toString().c_str();
        return read;
    }
    OFString value;
    // Reads the values joined by backslashes, so a separator that was left in would show in the
    // text as well as in the count of values.
    element->getOFStringArray(value);
    read.text = value.c_str();
    read.vm = element->getVM();
    // UCS-4 gives one unit for each character: U+1D504 counts as 1 here, though it is 2 units in a
    // QString and 4 bytes in UTF-8.
    read.characters = static_cast<int>(QString::fromStdString(read.text).toUcs4().size());
    return read;
}

// Each case types fields, writes a one-frame file, reads one attribute back and then looks through
// the warnings logged meanwhile.
TEST(DicomTextValues, TypedValuesAreOneValidValueOfTheirRepresentation) {
    // Beyond the Basic Multilingual Plane: two UTF-16 units, four UTF-8 bytes.
    const std::string fraktur = "\xF0\x9D\x94\x84"; // U+1D504
    struct Case {
        const char* name;
        std::map<std::string, std::string> typed; // field → text (UTF-8)
        DcmTagKey tag;
        std::string expected;
        // Most characters the attribute may hold. For a name it covers the parts and their carets
        // together: 28 + 1 + 17 + 1 + 17 = 64 in the long name.
        int limit;
        // Whether characters are lost to the limit. Replacing a control character or a separator
        // by a blank is no cut and is not expected to warn.
        bool cut;
    };
    // Cases sit on both sides of a limit: 18 characters lose their last 2 at a limit of 16, while
    // exactly 16 stay whole. In the wide character case 63 digits and U+1D504 make 64, so the
    // character must survive undivided and only "89" goes.
    const std::vector<Case> cases = {
        {"a value separator in a patient id",
         {{"patient id", "12345\\67"}},
         DCM_PatientID,
         "12345 67",
         64,
         false},
        {"an accession number over 16 characters",
         {{"accession number", "ACC-2024-000012345"}},
         DCM_AccessionNumber,
         "ACC-2024-0000123",
         16,
         true},
        {"an accession number of 16 characters",
         {{"accession number", "ACC-2024-0000123"}},
         DCM_AccessionNumber,
         "ACC-2024-0000123",
         16,
         false},
        {"a pasted newline and a tab in a study id",
         {{"study id", "S4\r\n2\t7"}},
         DCM_StudyID,
         "S4  2 7",
         16,
         false},
        {"a delete character in a patient id",
         {{"patient id", "P\x7F-17"}},
         DCM_PatientID,
         "P -17",
         64,
         false},
        {"a patient id over 64 characters, a wide character at the cut",
         {{"patient id", std::string(63, '7') + fraktur + "89"}},
         DCM_PatientID,
         std::string(63, '7') + fraktur,
         64,
         true},
        {"a long name with accents and wide characters",
         {{"last name", "Müller-Lüdenscheidt-Schröder"},
          {"first name", "Zoë Åsa Ðorđe " + fraktur + fraktur + "ß"},
          {"middle name", "Ñúñez-Øvergård-Þórsdóttir"}},
         DCM_PatientName,
         "Müller-Lüdenscheidt-Schröder^Zoë Åsa Ðorđe " + fraktur + fraktur + "ß^Ñúñez-Øvergård-Þó",
         64,
         true},
        {"a name of non-ASCII characters within the limit",
         {{"last name", "Müller"}, {"first name", "Zoë"}},
         DCM_PatientName,
         "Müller^Zoë",
         64,
         false},
        {"control characters and delimiters in a name",
         {{"last name", "Doe\n"}, {"first name", "A\\B\x01"}},
         DCM_PatientName,
         "Doe ^A B", // a blank at the end is padding to the toolkit
         64,
         false},
        {"a long referring physician with a value separator",
         {{"referring physician",
           "Van Der Berg-Oosterhuis\\Smith^Anna-Maria Katharina^Bernadette Josephine"}},
         DCM_ReferringPhysicianName,
         "Van Der Berg-Oosterhuis Smith^Anna-Maria Katharina^Bernadette Jo",
         64,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made before the writer, so that warnings from both prepare and write are collected.
        const test::LogRecords warnings(log::Level::warn);
        QTemporaryDir dir;
        StubRender render;
        DicomWriter writer(render.function());
        dicom::ExportInfo info;
        info.capture.id = QUuid::createUuid();
        for (const auto& [field, text] : c.typed) {
            info.series.fields.texts[field] = QString::fromStdString(text);
        }
        writer.prepare(info, 0);
        const QString path = dir.filePath("x.dcm");
        writer.write(info.capture, info, 0, *stubImages(info.capture.id, {0}), QSize(4, 4), path,
                     process::OverlayChoices(), process::HeaderDemographics(), false,
                     [](long long, long long) {});
        DcmFileFormat file;
        ASSERT_TRUE(file.loadFile(path.toStdString().c_str()).good());
        const ReadValue read = readValue(*file.getDataset(), c.tag);
        EXPECT_EQ(read.text, c.expected);
        // A backslash that reached the file would make this 2.
        EXPECT_EQ(read.vm, 1u);
        EXPECT_LE(read.characters, c.limit);

        // A cut is told by the attribute's name, never with what the user typed.
        const std::string attribute = DcmTag(c.tag).getTagName();
        // Only warnings that name this attribute count towards the cut; the check for typed text
        // below covers every warning.
        std::vector<std::string> told;
        for (const std::string& w : warnings.texts()) {
            if (w.find(attribute) != std::string::npos) {
                told.push_back(w);
            }
            for (const auto& [field, text] : c.typed) {
                // Looks for the first 8 bytes, or the whole text when it is shorter. A case must
                // not type an empty text, since an empty string is found in every warning.
                EXPECT_EQ(w.find(text.substr(0, 8)), std::string::npos) << w;
            }
        }
        // A name built from three cut or uncut fields is still one attribute, so one warning is
        // expected and not one for each field.
        EXPECT_EQ(told.size(), c.cut ? 1u : 0u);
    }
}

} // namespace
} // namespace qov::file
