// The exam's list of the fields a worklist item fills is the list the reader fills: a field
// the reader fills and the list lacks would stay behind when another item is picked.

#include "core/enums/Names.h"
#include "core/exam/WorklistFields.h"
#include "gui/dicom/WorklistFields.h"

#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcelem.h>
#include <dcmtk/dcmdata/dcitem.h>
#include <dcmtk/dcmdata/dcsequen.h>

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace qov::dicom {
namespace {

/// A value of the element's VR that the reader takes.
const char* valueFor(const DcmElement& element) {
    if (element.getTag() == DCM_PatientSex) {
        return "F";
    }
    if (element.getTag() == DCM_SpecificCharacterSet) {
        return "ISO_IR 192";
    }
    switch (element.getTag().getEVR()) {
    case EVR_DA:
        return "20260102";
    case EVR_TM:
        return "0830";
    case EVR_PN:
        return "Last^First^Middle";
    case EVR_DS:
        return "1.5";
    case EVR_US:
    case EVR_UL:
    case EVR_SS:
    case EVR_IS:
        return "1";
    case EVR_UI:
        return "1.2.3";
    default:
        return "X1";
    }
}

/// Every element of `item` given a value, the items of its sequences too.
void fillAll(DcmItem& item) {
    for (unsigned long i = 0; i < item.card(); ++i) {
        DcmElement* element = item.getElement(i);
        if (element->ident() == EVR_SQ) {
            auto* sequence = static_cast<DcmSequenceOfItems*>(element);
            for (unsigned long j = 0; j < sequence->card(); ++j) {
                fillAll(*sequence->getItem(j));
            }
        } else {
            ASSERT_TRUE(element->putString(valueFor(*element)).good())
                << element->getTag().toString().c_str();
        }
    }
}

TEST(WorklistFieldList, TheReaderFillsExactlyTheListedFields) {
    DcmItem item;
    fillWorklistQuery(item, QDate(), QString());
    fillAll(item);
    const exam::FieldInfo fields = worklistFields(item);
    std::set<std::string> read;
    const auto collect = [&](const auto& map) {
        for (const auto& entry : map) {
            read.insert(entry.first);
        }
    };
    collect(fields.texts);
    collect(fields.dates);
    collect(fields.integers);
    collect(fields.dateTimes);
    collect(fields.flags);
    std::set<std::string> listed;
    for (const exam::KnownFields field : exam::worklistFields) {
        listed.insert(std::string(enums::toString(field)));
    }
    EXPECT_EQ(read, listed);
}

} // namespace
} // namespace qov::dicom
