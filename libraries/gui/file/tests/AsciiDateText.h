#pragma once

// Dates and times as the tests expect them in a DICOM file: ASCII digits they format
// themselves, whatever language the device is set to.

#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dcitem.h>

#include <QDate>
#include <QTime>

#include <cstdio>
#include <string>

namespace qov::test {

/// `value` as `width` ASCII digits.
inline std::string digits(int value, int width) {
    char out[16];
    std::snprintf(out, sizeof out, "%0*d", width, value);
    return out;
}

/// A DICOM date (DA), yyyymmdd.
inline std::string dateDigits(const QDate& d) {
    return digits(d.year(), 4) + digits(d.month(), 2) + digits(d.day(), 2);
}

/// A DICOM time (TM), hhmmss.
inline std::string timeDigits(const QTime& t) {
    return digits(t.hour(), 2) + digits(t.minute(), 2) + digits(t.second(), 2);
}

/// The text of `tag` in `data`, empty when absent.
inline std::string text(DcmItem& data, const DcmTagKey& tag) {
    OFString value;
    data.findAndGetOFStringArray(tag, value);
    return value.c_str();
}

} // namespace qov::test
