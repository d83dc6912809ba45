// Every enum of the application layer, in both string kinds: names, values and messages.

#include "core/enums/types/BluetoothEnums.h"
#include "core/enums/types/CloudEnums.h"
#include "core/enums/types/DicomEnums.h"
#include "core/enums/types/ExamEnums.h"
#include "core/enums/types/FlipEnums.h"
#include "core/enums/types/LiveEnums.h"
#include "core/enums/types/MeasureEnums.h"
#include "core/enums/types/ModelEnums.h"
#include "core/enums/types/NotificationEnums.h"
#include "core/enums/types/PedalEnums.h"
#include "core/enums/types/PermissionEnums.h"
#include "core/enums/types/ProbeEnums.h"
#include "core/enums/types/ProcessEnums.h"
#include "core/enums/types/TopLevelPageEnums.h"
#include "core/enums/types/UploadEnums.h"
#include "core/enums/types/WorkflowEnums.h"
#include "core/enumsqt/QNames.h"
#include "core/testsupport/ErrorOf.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace qov::enums {
namespace {

using test::errorOf;

/// Calls `check.template operator()<E>(n)` for every member, n being its number of values.
template <class Check>
void forEachMember(Check&& check) {
    // Check's type depends on the template parameter, so the template keyword is needed for the
    // explicit <E> to parse as a template argument. The numbers are written by hand: adding or
    // removing an enum value must be matched here, or RoundTrip stops at its count check.
    check.template operator()<bluetooth::HandshakeError>(9);
    check.template operator()<bluetooth::HandshakeMsg>(19);
    check.template operator()<cloud::ErrorType>(8);
    check.template operator()<cloud::ReviewerType>(2);
    check.template operator()<dicom::TransducerType>(4);
    // This count appears in two more places: the static_assert on KnownFields and the size of the
    // name list in the message test.
    check.template operator()<exam::KnownFields>(52);
    check.template operator()<Flip>(4);
    check.template operator()<live::MessageType>(5);
    check.template operator()<measure::Calculator>(11);
    check.template operator()<measure::DoubleCalculator>(3);
    check.template operator()<measure::OutputType>(7);
    check.template operator()<measure::Type>(11);
    check.template operator()<dicom::ImageType>(27);
    check.template operator()<model::CaptureType>(3);
    check.template operator()<pedal::Switch>(5);
    check.template operator()<Permission>(5);
    check.template operator()<probe::ConnectFor>(2);
    check.template operator()<process::ExportFormat>(4);
    check.template operator()<process::OnScreenDisplay>(6);
    check.template operator()<workflow::FieldType>(5);
    check.template operator()<workflow::Page>(4);
    check.template operator()<workflow::StepType>(4);
    check.template operator()<TopLevelPage>(4);
    check.template operator()<NotificationType>(3);
    check.template operator()<upload::Status>(4);
    check.template operator()<dicom::cecho::Status>(4);
    check.template operator()<model::LabelType>(4);
}

// A function object rather than a plain function template, so that forEachMember can take it as
// one argument and instantiate its call operator for each enum.
struct RoundTrip {
    template <class E>
    void operator()(std::size_t expectedCount) const {
        // Streamed into the checks below, because a failure inside this template would not
        // otherwise show which enum it came from.
        const std::string type = NamesOf<E>::typeName;
        // A failed ASSERT returns from this call only, so the remaining enums are still checked.
        ASSERT_EQ(count<E>(), expectedCount) << type;
        const auto all = values<E>();
        std::set<std::string> seen;
        // values<E>() and table<E>() are walked with one index, which relies on both keeping the
        // same order. The first check in the loop verifies that for each position.
        for (std::size_t i = 0; i < all.size(); ++i) {
            const Entry& entry = table<E>()[i];
            const E value = all[i];
            // The stored number is compared, not the index, since the two can differ: the last
            // OnScreenDisplay value sits at index 5 and has the number 32.
            EXPECT_EQ(static_cast<std::int32_t>(value), entry.value) << type;
            // insert().second is false when the name was already seen. Two values sharing a name
            // could not both come back from a lookup by that name.
            EXPECT_TRUE(seen.insert(entry.name).second) << type << ": " << entry.name;

            EXPECT_EQ(toString(value), entry.name) << type;
            EXPECT_EQ(fromString<E>(std::string(entry.name)), value) << type << ": " << entry.name;
            EXPECT_EQ(*tryFromString<E>(entry.name), value) << type;
            // The text is compared, not the pointer, so it does not matter which storage the
            // returned characters live in.
            EXPECT_STREQ(*tryToString(value), entry.name) << type;

            const QString& qName = toQString(value);
            // toStdString() encodes as UTF-8, which makes the QString comparable byte for byte
            // with the std::string form.
            EXPECT_EQ(qName.toStdString(), toString(value)) << type;
            EXPECT_EQ(fromQString<E>(qName), value) << type << ": " << entry.name;
            // Looks up a QString freshly built from the table, where the line above used the
            // registry's own, so a match has to come from the characters.
            EXPECT_EQ(*tryFromQString<E>(QString::fromUtf8(entry.name)), value) << type;
            EXPECT_EQ(*tryToQString(value), qName) << type;
        }
    }
};

TEST(ApplicationEnums, EveryNameRoundTripsInBothStringKindsWithEqualTexts) {
    // One failing enum is told from another only by the type name RoundTrip adds to its messages.
    forEachMember(RoundTrip{});
}

// values() is a constant: it cannot have built a registry.
static_assert(values<measure::OutputType>().size() == 7);
// Index 6 is the last of the seven, so this also fixes the order of the values at compile time.
static_assert(values<measure::OutputType>()[6] == measure::OutputType::velocity);
static_assert(values<process::OnScreenDisplay>()[5] == process::OnScreenDisplay::temperature);
// Here number and index part: index 5 holds 32. Code that casts an index to this enum would get a
// wrong or unknown value.
static_assert(static_cast<int>(values<process::OnScreenDisplay>()[5]) == 32);
static_assert(count<exam::KnownFields>() == 52);

/// The quoted names after "valid values are: ", as a set; empty when a name repeats.
std::multiset<std::string> listedNames(const std::string& message) {
    // The marker includes the opening quote of the first name, so the text after it starts with
    // the name itself.
    const std::string marker = "valid values are: '";
    const auto at = message.find(marker);
    std::multiset<std::string> names;
    // An empty message gives npos and ends the condition there, so back() is never called on an
    // empty string.
    if (at == std::string::npos || message.back() != '\'') {
        return names;
    }
    // Only the outermost quotes are removed. From "'a', 'b'" this leaves "a', 'b", which the loop
    // splits at "', '" into a and b.
    std::string list = message.substr(at + marker.size());
    list.pop_back();
    std::size_t start = 0;
    for (;;) {
        const auto end = list.find("', '", start);
        // At the last name end is npos and end - start is a huge count, which substr cuts to the
        // rest of the text. The multiset keeps a name listed twice, so a repeat changes the size
        // and fails the comparisons below.
        names.insert(list.substr(start, end - start));
        if (end == std::string::npos) {
            break;
        }
        // 4 is the length of the separator "', '".
        start = end + 4;
    }
    return names;
}

TEST(ApplicationEnums, MessagesAreTheSameFromBothStringKinds) {
    using bluetooth::HandshakeError;
    // 9 is also the count expected of HandshakeError, and 11 below that of measure::Type. A new
    // value taking that number would make the case valid and break the test.
    EXPECT_EQ(errorOf([] { toString(static_cast<HandshakeError>(9)); }),
              "Unrecognized HandshakeError: 9");
    EXPECT_EQ(errorOf([] { toQString(static_cast<HandshakeError>(9)); }),
              "Unrecognized HandshakeError: 9");
    EXPECT_EQ(errorOf([] { toQString(static_cast<measure::Type>(-1)); }), "Unrecognized Type: -1");
    EXPECT_EQ(errorOf([] { toString(static_cast<measure::Type>(11)); }), "Unrecognized Type: 11");
    // 3 lies in a gap between the valid numbers 2 and 4, so a plain range check would accept it
    // wrongly.
    EXPECT_EQ(errorOf([] { toQString(static_cast<process::OnScreenDisplay>(3)); }),
              "Unrecognized OnScreenDisplay: 3");
    EXPECT_EQ(errorOf([] { toString(static_cast<process::OnScreenDisplay>(0)); }),
              "Unrecognized OnScreenDisplay: 0");
    // The try forms report an unknown number through an empty optional instead of an exception.
    EXPECT_FALSE(tryToString(static_cast<HandshakeError>(-1)));
    EXPECT_FALSE(tryToQString(static_cast<process::ExportFormat>(4)));

    const std::string prefix = "Unrecognized DoubleCalculator: ''; valid values are: ";
    // Held as a multiset because the test fixes which names are listed but not their order.
    const std::multiset<std::string> three{"resistive index", "sd ratio", "angle between"};
    for (const std::string& message :
         {errorOf([] { fromString<measure::DoubleCalculator>(""); }),
          errorOf([] { fromQString<measure::DoubleCalculator>(QString()); })}) {
        // substr shortens its count when the message is shorter than the prefix, so a short
        // message fails the comparison instead of throwing.
        EXPECT_EQ(message.substr(0, prefix.size()), prefix);
        EXPECT_EQ(listedNames(message), three) << message;
    }
    EXPECT_EQ(listedNames(errorOf([] { fromQString<exam::KnownFields>(u"Patient ID"); })).size(),
              52u);
}

TEST(ApplicationEnums, NamesMatchExactly) {
    // Each text names nothing in the enum checked, in either string kind.
    struct Miss {
        std::string text;
        bool (*found)(const std::string&);
    };
    // The argument only carries its type; its value is never read, so a value-initialized enum
    // will do even if zero is no member. The unary plus turns the captureless lambda into a plain
    // function pointer, which lets checks for different enums share one vector.
    const auto in = [](auto tag) {
        using E = decltype(tag);
        return +[](const std::string& text) {
            // True as soon as one string kind accepts the text, so the expectation of false below
            // covers both.
            return tryFromString<E>(text) || tryFromQString<E>(QString::fromStdString(text));
        };
    };
    // Near misses: changed case, an underscore for a space, doubled, leading or trailing spaces, a
    // number, and empty text. Some are names elsewhere: "heart rate" belongs to Calculator and
    // OutputType, while measure::Type uses "heartRate".
    const std::vector<Miss> misses{
        {"pointer ", in(live::MessageType{})},
        {"Pointer", in(live::MessageType{})},
        {"SMALL_PARTS", in(dicom::ImageType{})},
        {"small parts", in(dicom::ImageType{})},
        {"Patientname", in(process::OnScreenDisplay{})},
        {"Patient name", in(process::OnScreenDisplay{})},
        {"patient  name", in(process::OnScreenDisplay{})},
        {"heart rate", in(measure::Type{})},
        {"curved linear", in(dicom::TransducerType{})},
        {"CURVED_LINEAR", in(dicom::TransducerType{})},
        {"CURVED LINEAR ", in(dicom::TransducerType{})},
        {"Patient ID", in(exam::KnownFields{})},
        {"LMP", in(exam::KnownFields{})},
        {"Exception occurred", in(cloud::ErrorType{})},
        {"lost Communication", in(bluetooth::HandshakeError{})},
        {"Date", in(workflow::FieldType{})},
        {"scale", in(process::ExportFormat{})},
        {"raw  data", in(model::CaptureType{})},
        {" contract manufacturer", in(Permission{})},
        {"1", in(probe::ConnectFor{})},
        {"", in(cloud::ReviewerType{})},
    };
    for (const Miss& miss : misses) {
        // The quotes in the failure text make leading and trailing spaces visible.
        EXPECT_FALSE(miss.found(miss.text)) << "'" << miss.text << "'";
    }

    // The same member name has a different text per enum, so the enum type must be given for each
    // lookup.
    EXPECT_EQ(fromString<measure::Calculator>("heart rate"), measure::Calculator::heartRate);
    EXPECT_EQ(fromQString<measure::OutputType>(u"heart rate"), measure::OutputType::heartRate);
    EXPECT_EQ(fromString<measure::Type>("heartRate"), measure::Type::heartRate);
    EXPECT_EQ(static_cast<int>(fromQString<process::OnScreenDisplay>(u"patient name")), 4);
    EXPECT_EQ(static_cast<int>(fromString<process::OnScreenDisplay>("patient id")), 8);
    EXPECT_EQ(static_cast<int>(fromQString<process::OnScreenDisplay>(u"frame rate")), 2);
    EXPECT_EQ(fromString<dicom::TransducerType>("CURVED LINEAR"),
              dicom::TransducerType::curvedLinear);
    EXPECT_EQ(fromString<pedal::Switch>("Left Switch on K6"), pedal::Switch::leftSwitchOnK6);
    EXPECT_EQ(toString(pedal::Switch::rightSwitchOnK6), "Right Switch on K6");
    EXPECT_EQ(toQString(probe::ConnectFor::listen), QString("listen"));
    // The lookup follows the table's spelling to the letter; the variant with a double c is among
    // the misses above.
    EXPECT_EQ(fromString<cloud::ErrorType>("Exception ocurred"),
              cloud::ErrorType::exceptionOcurred);
    EXPECT_EQ(toString(exam::KnownFields::operatorId), "operator id");
    EXPECT_EQ(toQString(workflow::Page::impressions), QString("impressions"));
    EXPECT_EQ(fromQString<workflow::StepType>(u"pictogram"), workflow::StepType::pictogram);
}

} // namespace
} // namespace qov::enums
