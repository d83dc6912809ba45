#pragma once

// One captured image or cine, and the field values of an exam.

#include "core/exam/Context.h"
#include "core/exam/Device.h"
#include "core/exam/Equality.h"
#include "core/exam/Pictogram.h"
#include "core/exam/TextBox.h"

#include <boost/optional/optional.hpp>

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qov::exam {

struct Capture {
    QUuid id;
    QDateTime time;
    Device device;
    bool controlsOnLeft = false; ///< rulers and labels on the right, colour bar on the left
    std::vector<Context> contexts;
    std::vector<TextBox> labels;
    std::vector<CapturePictogram> pictograms; ///< in the order they were placed
    boost::optional<QString> rawData;         ///< cine ID text, "/", file name

    auto tied() const {
        return std::tie(id, time, device, controlsOnLeft, contexts, labels, pictograms, rawData);
    }

    /// A cine has a first context that carries a range.
    bool isCine() const { return !contexts.empty() && contexts.front().range.has_value(); }
};
QOV_TIED_EQUALITY(Capture)

/// The section of a workflow description a field belongs to.
enum class FieldCategory : std::int32_t { patient = 0, indications = 1, impressions = 2 };

/// The field values of one category (patient, indications, impressions) or of one
/// worklist item, by the field's tag ("last name", "patient id", "date of birth", ...).
/// An absent key means the field is not set.
struct FieldInfo {
    std::map<std::string, QString> texts;
    std::map<std::string, QDate> dates;
    std::map<std::string, std::int32_t> integers;
    std::map<std::string, QDateTime> dateTimes;
    std::map<std::string, bool> flags;

    QString text(const std::string& name) const {
        const auto found = texts.find(name);
        return found == texts.end() ? QString() : found->second;
    }
    QDate date(const std::string& name) const {
        const auto found = dates.find(name);
        return found == dates.end() ? QDate() : found->second;
    }
    QDateTime dateTime(const std::string& name) const {
        const auto found = dateTimes.find(name);
        return found == dateTimes.end() ? QDateTime() : found->second;
    }

    friend bool operator==(const FieldInfo& a, const FieldInfo& b) {
        return a.texts == b.texts && a.dates == b.dates && a.integers == b.integers &&
               a.dateTimes == b.dateTimes && a.flags == b.flags;
    }
    friend bool operator!=(const FieldInfo& a, const FieldInfo& b) { return !(a == b); }
};

/// The field sets of one delivery (a worklist server's items), shared read-only.
using FieldInfoListPtr = std::shared_ptr<const std::vector<FieldInfo>>;

/// last + ", " + first + " " + middle, leaving out empty parts and their separators.
inline QString personName(const QString& last, const QString& first, const QString& middle) {
    QString given = first;
    if (!middle.isEmpty()) {
        given = given.isEmpty() ? middle : given + ' ' + middle;
    }
    if (last.isEmpty()) {
        return given;
    }
    return given.isEmpty() ? last : last + ", " + given;
}

} // namespace qov::exam
