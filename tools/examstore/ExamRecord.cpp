/*
 * Turns an ExamRecord, or its statuses alone, into bytes and back. The put and get templates pick
 * a branch from each value's type at compile time and recurse through members() until they reach
 * numbers, strings and Qt values. No member names go into the bytes, so the order in which
 * members() and the encoders list things is the file form, and both directions have to agree on
 * it. Read errors gather in the stream's status; the two decoders look at it once at the end and
 * throw, before they hand anything to the caller.
 */
#include "tools/examstore/ExamRecord.h"

#include "core/cine/Frame.h"
#include "core/display/GateInfo.h"
#include "core/display/TimeFrame.h"
#include "core/display/ViewPort.h"
#include "core/units/Quantity.h"

#include <QDataStream>
#include <QDate>
#include <QDateTime>
#include <QIODevice>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QUuid>

#include <limits>
#include <map>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

namespace qov::examstore {

namespace {

// Marks the file form; a new form gets a new mark.
constexpr quint32 formatMark = 0x51455831; // "QEX1"
// Differs from formatMark so that a marks payload given to decodeRecord, or a record given to
// decodeMarks, is refused at its first four bytes.
constexpr quint32 marksMark = 0x514d4b31;  // "QMK1"

// The members of the records that carry no tied() of their own, in declaration order.
auto members(const Quantity& q) {
    // std::tie yields references, so one list serves put for reading the members and get for
    // filling them. Adding, dropping or reordering an entry in any of these lists changes the file
    // form, which then needs a new mark.
    return std::tie(q.value, q.unit);
}
auto members(const GateInfo& g) {
    return std::tie(g.top, g.bottom);
}
auto members(const ViewPort& v) {
    return std::tie(v.top, v.bottom, v.horizontalOffset);
}
auto members(const TimeFrame& t) {
    return std::tie(t.startTime, t.timePerLine);
}
auto members(const cine::Frame& f) {
    return std::tie(f.start, f.end);
}
auto members(const exam::FieldInfo& f) {
    return std::tie(f.texts, f.dates, f.integers, f.dateTimes, f.flags);
}
auto members(const exam::ReviewerRef& r) {
    return std::tie(r.id);
}
auto members(const exam::ShareChoices& s) {
    return std::tie(s.users, s.groups, s.emails, s.private_message);
}
auto members(const exam::VideoShare& v) {
    return std::tie(v.email, v.title);
}
auto members(const exam::Share& s) {
    return std::tie(s.captures, s.reviewers, s.video, s.publicMessage);
}
// The decltype return type takes this overload out of the choice for types without tied(). A
// record with neither tied() nor a list above fails to compile instead of being skipped.
template <class T>
auto members(const T& value) -> decltype(value.tied()) {
    return value.tied();
}

// These traits let put and get tell the containers apart by type alone; a container that matches
// none of them falls through to members().
template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};
template <class T>
struct IsMap : std::false_type {};
template <class K, class V>
struct IsMap<std::map<K, V>> : std::true_type {};
template <class T>
struct IsPair : std::false_type {};
template <class A, class B>
struct IsPair<std::pair<A, B>> : std::true_type {};
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<boost::optional<T>> : std::true_type {};

/// The Qt values that the data stream writes itself.
template <class T>
constexpr bool qtValue =
    std::is_same_v<T, QString> || std::is_same_v<T, QUuid> || std::is_same_v<T, QDateTime> ||
    std::is_same_v<T, QDate> || std::is_same_v<T, QPointF> || std::is_same_v<T, QSizeF> ||
    std::is_same_v<T, QByteArray>;

// The order of the branches matters: bool also counts as an integral type, so it has to be caught
// first to stay one byte instead of eight. Whatever no branch claims is taken for a record with a
// member list.
template <class T>
void put(QDataStream& out, const T& value) {
    if constexpr (std::is_same_v<T, bool>) {
        out << value;
    } else if constexpr (std::is_enum_v<T>) {
        out << static_cast<qint64>(value);
    } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
        // Integers and enums are widened to 64 bits, so the bytes do not depend on the width of
        // the member's type: a 32-bit status of 3 takes eight bytes.
        out << static_cast<qint64>(value);
    } else if constexpr (std::is_integral_v<T>) {
        out << static_cast<quint64>(value);
    } else if constexpr (std::is_floating_point_v<T>) {
        out << static_cast<double>(value);
    } else if constexpr (std::is_same_v<T, std::string>) {
        out << QByteArray::fromStdString(value);
    } else if constexpr (qtValue<T>) {
        out << value;
    } else if constexpr (IsVector<T>::value || IsMap<T>::value) {
        // An element count, then the elements. A map's elements are pairs, so each goes out as key
        // and then value through the pair branch.
        out << static_cast<quint32>(value.size());
        for (const auto& element : value) {
            put(out, element);
        }
    } else if constexpr (IsOptional<T>::value) {
        // One byte tells whether a value follows; an unset optional is that byte alone.
        out << static_cast<bool>(value);
        if (value) {
            put(out, *value);
        }
    } else if constexpr (IsPair<T>::value) {
        put(out, value.first);
        put(out, value.second);
    } else {
        // The comma fold runs from left to right, so the members go out in the order of their
        // list.
        std::apply([&](const auto&... m) { (put(out, m), ...); }, members(value));
    }
}

/// A count no longer than the bytes left: every element takes at least one.
quint32 count(QDataStream& in) {
    quint32 n = 0;
    in >> n;
    const qint64 left = in.device() ? in.device()->bytesAvailable() : 0;
    // With 12 bytes left, a count of 13 is refused here, before any loop runs on a damaged number.
    // The zero returned leaves the container empty, and the status set makes the decoder throw.
    if (static_cast<qint64>(n) > left) {
        in.setStatus(QDataStream::ReadCorruptData);
        return 0;
    }
    return n;
}

// The mirror of put, branch by branch. After the first failure each further call returns at once,
// so a value may be left half filled; that is why the decoders must check the status before using
// anything they read.
template <class T>
void get(QDataStream& in, T& value) {
    if (in.status() != QDataStream::Ok) {
        return;
    }
    if constexpr (std::is_same_v<T, bool>) {
        in >> value;
    } else if constexpr (std::is_enum_v<T>) {
        qint64 raw = 0;
        in >> raw;
        value = static_cast<T>(raw);
    } else if constexpr (std::is_integral_v<T>) {
        using Wide = std::conditional_t<std::is_signed_v<T>, qint64, quint64>;
        Wide raw = 0;
        in >> raw;
        // A number the member's type cannot hold marks the stream corrupt instead of being cut to
        // fit: for a signed 32-bit member 2147483647 passes and 2147483648 is refused.
        if (raw < static_cast<Wide>(std::numeric_limits<T>::min()) ||
            raw > static_cast<Wide>(std::numeric_limits<T>::max())) {
            in.setStatus(QDataStream::ReadCorruptData);
            return;
        }
        value = static_cast<T>(raw);
    } else if constexpr (std::is_floating_point_v<T>) {
        double raw = 0.0;
        in >> raw;
        value = static_cast<T>(raw);
    } else if constexpr (std::is_same_v<T, std::string>) {
        QByteArray raw;
        in >> raw;
        value = raw.toStdString();
    } else if constexpr (qtValue<T>) {
        in >> value;
    } else if constexpr (IsVector<T>::value) {
        value.clear();
        const quint32 n = count(in);
        // The status is tested on each round, so damage inside one element ends the loop rather
        // than appending empty elements up to the count.
        for (quint32 i = 0; i < n && in.status() == QDataStream::Ok; ++i) {
            typename T::value_type element{};
            get(in, element);
            value.push_back(std::move(element));
        }
    } else if constexpr (IsMap<T>::value) {
        value.clear();
        const quint32 n = count(in);
        for (quint32 i = 0; i < n && in.status() == QDataStream::Ok; ++i) {
            // Key and value are read into separate variables because the key inside a map's
            // element is const and could not be filled in place.
            typename T::key_type key{};
            typename T::mapped_type mapped{};
            get(in, key);
            get(in, mapped);
            value[std::move(key)] = std::move(mapped);
        }
    } else if constexpr (IsOptional<T>::value) {
        bool set = false;
        in >> set;
        // Cleared first, so that an unset flag also removes a value the target held before.
        value = boost::none;
        if (set) {
            typename T::value_type inner{};
            get(in, inner);
            value = std::move(inner);
        }
    } else {
        // The members are the record's own, reached through its const view.
        std::apply(
            [&](const auto&... m) {
                (get(in, const_cast<std::remove_const_t<std::remove_reference_t<decltype(m)>>&>(m)),
                 ...);
            },
            members(std::as_const(value)));
    }
}

} // namespace

QByteArray encodeRecord(const ExamRecord& record) {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // Fixed so that Qt values such as QDateTime keep the same bytes when the program is built with
    // a later Qt. The decoders set the same version.
    out.setVersion(QDataStream::Qt_5_15);
    out << formatMark;
    // The shared pointer is written as an optional value: a null exam becomes a single false byte,
    // and decodeRecord turns that back into null. The share is handled the same way.
    put(out, record.exam ? boost::optional<exam::Exam>(*record.exam) : boost::none);
    put(out, record.status);
    put(out, record.dicom);
    put(out, record.exported);
    put(out, record.share ? boost::optional<exam::Share>(*record.share) : boost::none);
    put(out, record.cines);
    return bytes;
}

ExamRecord decodeRecord(const QByteArray& bytes) {
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_5_15);
    quint32 mark = 0;
    in >> mark;
    // Input shorter than four bytes leaves the mark at 0 and so ends here as well.
    if (mark != formatMark) {
        throw std::runtime_error("Damaged exam record");
    }
    boost::optional<exam::Exam> exam;
    boost::optional<exam::Share> share;
    ExamRecord record;
    get(in, exam);
    get(in, record.status);
    get(in, record.dicom);
    get(in, record.exported);
    get(in, share);
    get(in, record.cines);
    // Bytes left over count as damage just as missing ones do, since a correct record is used up
    // exactly.
    if (in.status() != QDataStream::Ok || !in.atEnd()) {
        throw std::runtime_error("Damaged exam record");
    }
    if (exam) {
        record.exam = std::make_shared<const exam::Exam>(std::move(*exam));
    }
    if (share) {
        record.share = std::make_shared<const exam::Share>(std::move(*share));
    }
    return record;
}

QByteArray encodeMarks(const ExamRecord& record) {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_5_15);
    out << marksMark;
    put(out, record.status);
    put(out, record.dicom);
    return bytes;
}

void decodeMarks(const QByteArray& bytes, ExamRecord& record) {
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_5_15);
    quint32 mark = 0;
    in >> mark;
    if (mark != marksMark) {
        throw std::runtime_error("Damaged exam marks");
    }
    // Read into locals, so that a throw below leaves the caller's record with the statuses it had.
    boost::optional<exam::StatusEntry> status;
    std::vector<dicom::StatusEntry> dicom;
    get(in, status);
    get(in, dicom);
    if (in.status() != QDataStream::Ok || !in.atEnd()) {
        throw std::runtime_error("Damaged exam marks");
    }
    record.status = std::move(status);
    record.dicom = std::move(dicom);
}

} // namespace qov::examstore
