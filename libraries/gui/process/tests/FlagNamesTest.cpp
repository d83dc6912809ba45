// The names of the header items and overlays, whose values are single bits, and their Qt
// copies.

#include "core/enumsqt/QNames.h"
#include "core/testsupport/ErrorOf.h"
#include "gui/process/offline/CaptureImage.h"
#include "gui/process/overlay/Painters.h"
#include "gui/records/EnumsQt.h"

#include <QMetaEnum>

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace qov::process {
namespace {

using test::errorOf;

// Checks that the values are consecutive single bits in ascending order, so that index 10 holds
// 1024, and that each name converts there and back both as std::string and as QString. A wrong
// count ends the helper early.
template <class E>
void expectRoundTrips(std::size_t count) {
    const auto all = enums::values<E>();
    ASSERT_EQ(all.size(), count);
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(static_cast<int>(all[i]), 1 << i);
        const std::string& name = enums::toString(all[i]);
        EXPECT_EQ(enums::fromString<E>(name), all[i]);
        EXPECT_EQ(enums::toQString(all[i]).toStdString(), name);
        EXPECT_EQ(enums::fromQString<E>(QString::fromStdString(name)), all[i]);
    }
}

TEST(FlagNames, EveryBitHasOneName) {
    expectRoundTrips<HeaderDemographic>(11);
    expectRoundTrips<OverlayChoice>(5);
    EXPECT_EQ(enums::toString(HeaderDemographic::probeModel), "probe model");
    EXPECT_EQ(enums::toQString(OverlayChoice::measureTools), QString("measure tools"));
}

TEST(FlagNames, CombinationsAndZeroHaveNoName) {
    // 3 combines the two lowest bits, which have names of their own, but the pair has none. The
    // converting calls throw, while the try variants return an empty result.
    EXPECT_EQ(errorOf([] { enums::toString(static_cast<HeaderDemographic>(3)); }),
              "Unrecognized HeaderDemographic: 3");
    EXPECT_EQ(errorOf([] { enums::toQString(static_cast<HeaderDemographic>(3)); }),
              "Unrecognized HeaderDemographic: 3");
    EXPECT_EQ(errorOf([] { enums::toString(static_cast<OverlayChoice>(0)); }),
              "Unrecognized OverlayChoice: 0");
    EXPECT_FALSE(enums::tryToString(static_cast<HeaderDemographic>(3)));
    // 2048 is a single bit, but it lies above the highest overlay value, 16.
    EXPECT_FALSE(enums::tryToQString(static_cast<OverlayChoice>(2048)));
}

TEST(FlagNames, NamesMatchExactlyAndPerEnum) {
    EXPECT_EQ(static_cast<int>(enums::fromString<HeaderDemographic>("patient name")), 1);
    EXPECT_EQ(static_cast<int>(enums::fromQString<HeaderDemographic>(u"patient id")), 2);
    // One text each for a missing space, a capital letter, a doubled space and a trailing space.
    // The first is also the key of the Qt copy, which is not accepted as a name.
    for (const char* text : {"Patientname", "Patient name", "patient  name", "scales "}) {
        EXPECT_FALSE(enums::tryFromString<HeaderDemographic>(text)) << text;
        EXPECT_FALSE(enums::tryFromQString<HeaderDemographic>(QString(text))) << text;
    }
    EXPECT_FALSE(enums::tryFromString<OverlayChoice>("scale"));

    const std::string message = errorOf([] { enums::fromString<OverlayChoice>("grid"); });
    const std::string prefix = "Unrecognized OverlayChoice: 'grid'; valid values are: '";
    // Fatal, because the cutting below relies on the prefix being there.
    ASSERT_EQ(message.rfind(prefix, 0), 0u) << message;
    // A multiset ignores the order of the names but still exposes a name listed twice.
    std::multiset<std::string> listed;
    // The extra 1 drops the quote that closes the last name.
    std::string list = message.substr(prefix.size(), message.size() - prefix.size() - 1);
    for (std::size_t start = 0;;) {
        const auto end = list.find("', '", start);
        // For the last name `end` is npos; the length is then huge and substr stops at the end of
        // the text.
        listed.insert(list.substr(start, end - start));
        if (end == std::string::npos) {
            break;
        }
        // The separator is four characters long: quote, comma, space, quote.
        start = end + 4;
    }
    EXPECT_EQ(listed, (std::multiset<std::string>{"scales", "annotations", "pictograms",
                                                  "measure tools", "measure values"}));
}

// Compares the Qt enum inside Copy with E, key by key. The keys must be given in the order of
// enums::values, and both counts are checked first so that the loop stays within all three lists.
template <class Copy, class E>
void expectKeys(const std::vector<const char*>& keys) {
    const QMetaEnum meta = QMetaEnum::fromType<typename Copy::Enum>();
    const auto all = enums::values<E>();
    ASSERT_EQ(static_cast<std::size_t>(meta.keyCount()), all.size());
    ASSERT_EQ(keys.size(), all.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // keyToValue returns -1 for an unknown key, which matches none of the flags, so a misspelt
        // key fails here.
        EXPECT_EQ(meta.keyToValue(keys[i]), static_cast<int>(all[i])) << keys[i];
    }
}

TEST(FlagNames, QtCopiesCarryTheValues) {
    // A key is the name with its spaces removed and a capital first letter: "patient name" becomes
    // "Patientname".
    expectKeys<HeaderDemographicQt, HeaderDemographic>(
        {"Patientname", "Patientid", "Gender", "Dateofbirth", "Institutionname",
         "Institutionaddress", "Operatorid", "Frequency", "Examdate", "Probemodel", "Application"});
    expectKeys<OverlayChoiceQt, OverlayChoice>(
        {"Scales", "Annotations", "Pictograms", "Measuretools", "Measurevalues"});
}

} // namespace
} // namespace qov::process
