// The QString registry: lookups, what its messages quote, first use from several threads.

#include "core/enumsqt/QNames.h"
#include "core/enums/types/BluetoothEnums.h"
#include "core/enums/types/ExamEnums.h"
#include "core/enums/types/UnitsEnums.h"
#include "core/testsupport/AllocationCounter.h"
#include "core/testsupport/ErrorOf.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace qov::enums {
namespace {

using bluetooth::HandshakeError;
using test::errorOf;

TEST(QNames, LookupsAreExactOverViews) {
    EXPECT_EQ(fromQString<HandshakeError>(QStringLiteral("Lost Communication")),
              HandshakeError::lostCommunication);
    // Differs from the accepted name only in the case of one letter.
    const std::string message =
        errorOf([] { fromQString<HandshakeError>(QStringLiteral("Lost communication")); });
    EXPECT_EQ(
        message.rfind("Unrecognized HandshakeError: 'Lost communication'; valid values are: '", 0),
        0u)
        << message;
    // A view into a longer text compares only its own characters.
    const QString longer = QStringLiteral("Imaging Errors");
    // The first 13 of 14 characters leave "Imaging Error", which is a name. The view has no
    // terminator at its end, so the lookup must go by its length.
    EXPECT_EQ(fromQString<HandshakeError>(QStringView(longer).left(13)),
              HandshakeError::imagingError);
    EXPECT_FALSE(tryFromQString<HandshakeError>(longer));
    // Aliases are accepted as in the std::string registry.
    EXPECT_EQ(fromQString<UnitType>(u"microns"), UnitType::um);
}

TEST(QNames, TextWithANulIsNoNameAndIsQuotedUpToIt) {
    // Appended as a QChar so that the NUL becomes a real character in the middle of the text
    // rather than its end.
    const QString withNul = QStringLiteral("Lost") + QChar(0) + QStringLiteral(" Communication");
    EXPECT_FALSE(tryFromQString<HandshakeError>(withNul));
    const std::string message = errorOf([&] { fromQString<HandshakeError>(withNul); });
    // rfind with position 0 can match only at the start, so comparing with 0 is a prefix test. The
    // quote closes right after Lost, showing that nothing behind the NUL is printed.
    EXPECT_EQ(message.rfind("Unrecognized HandshakeError: 'Lost'; valid values are: '", 0), 0u)
        << message;
}

TEST(QNames, LongTextIsQuotedCappedAndAsUtf8) {
    const QString text(10 * 1024, QChar('x'));
    const std::string message = errorOf([&] { fromQString<HandshakeError>(text); });
    // Exactly 256 characters and an ellipsis between the quotes; a longer run of x would not
    // follow the opening quote this way.
    EXPECT_NE(message.find("'" + std::string(256, 'x') + "...'"), std::string::npos);
    // Leaves room for the capped text and the valid names, but not for the 10240 characters passed
    // in.
    EXPECT_LT(message.size(), 700u);

    // The cut never splits a character: 255 ASCII bytes, then two-byte characters.
    const QString mixed = QString(255, QChar('a')) + QString(10, QChar(0xE9));
    // U+00E9 takes two bytes in UTF-8, so the first one would end at byte 257. The cut therefore
    // falls back to 255 bytes instead of leaving half a character at 256.
    const std::string cut = errorOf([&] { fromQString<HandshakeError>(mixed); });
    EXPECT_NE(cut.find("'" + std::string(255, 'a') + "..."), std::string::npos) << cut;

    const std::string accented = errorOf([] { fromQString<HandshakeError>(u"\u00e9t\u00e9"); });
    EXPECT_EQ(accented.rfind("Unrecognized HandshakeError: '\xC3\xA9t\xC3\xA9'", 0), 0u);
}

TEST(QNames, SuccessfulLookupsShareTextsAndAllocateNothing) {
    std::vector<QString> names;
    for (const Entry& entry : table<exam::KnownFields>()) {
        names.push_back(QString::fromUtf8(entry.name));
    }
    (void)qRegistry<exam::KnownFields>();
    // Taken after the names are built and the registry has been used once, so both one-time costs
    // stay out of the difference.
    const long before = testsupport::allocationCount();
    for (const QString& name : names) {
        const auto value = fromQString<exam::KnownFields>(name);
        (void)tryFromQString<exam::KnownFields>(name);
        const QString& stored = toQString(value);
        // The optional holds its own QString, but copying a QString only raises a reference count.
        // That is why isSharedWith holds below and no allocation is counted.
        const boost::optional<QString> copy = tryToQString(value);
        EXPECT_EQ(&stored, &toQString(value));
        EXPECT_TRUE(copy->isSharedWith(stored));
    }
    EXPECT_EQ(testsupport::allocationCount() - before, 0);
}

// Enums that no other test touches, so that the threads race on their first use; each
// string kind has its own registry.
QOV_ENUM(Fresh, ((one, "one"))((two, "two"))((three, "three")))
QOV_ENUM_VALUES(FreshBits, ((low, 1, "low"))((high, 4, "high")))

TEST(QNames, ConcurrentFirstUseBuildsOneRegistry) {
    constexpr int threadCount = 8;
    std::vector<std::thread> threads;
    // Sized before the threads start, and each thread writes only its own element, so the vectors
    // need no lock.
    std::vector<const void*> registries(threadCount), names(threadCount), bits(threadCount);
    for (int t = 0; t < threadCount; ++t) {
        // t is captured by value because the loop changes it while the thread runs.
        threads.emplace_back([t, &registries, &names, &bits] {
            registries[t] = &qRegistry<Fresh>();
            names[t] = &toQString(Fresh::three);
            bits[t] = &toQString(FreshBits::high);
            for (int i = 0; i < 200; ++i) {
                ASSERT_EQ(fromQString<Fresh>(u"two"), Fresh::two);
                ASSERT_EQ(fromQString<FreshBits>(u"low"), FreshBits::low);
            }
        });
    }
    for (auto& thread : threads) {
        // Joining makes the threads' writes visible here; the results must not be read before it.
        thread.join();
    }
    for (int t = 0; t < threadCount; ++t) {
        // Equal addresses mean that all threads saw one object, even those that arrived during its
        // construction.
        EXPECT_EQ(registries[t], registries[0]);
        EXPECT_EQ(names[t], names[0]);
        EXPECT_EQ(bits[t], bits[0]);
    }
    // The QString and std::string registries of one enum are separate objects.
    EXPECT_NE(static_cast<const void*>(&qRegistry<Fresh>()),
              static_cast<const void*>(&registry<Fresh>()));
}

} // namespace
} // namespace qov::enums
