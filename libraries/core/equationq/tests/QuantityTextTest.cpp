/*
 * Checks reading quantities from text and writing them back, under a system locale with a decimal
 * comma. Reading follows the C locale and gives an empty optional for text it refuses, with
 * separate readers for doubles and for signed and unsigned 64-bit integers. Writing has a form
 * with a decimal point and localized forms with a comma. Quantities in weeks or days come out as a
 * gestational age instead.
 */
#include "core/equationq/QuantityText.h"

#include "core/units/QuantityException.h"
#include "core/units/tests/Printers.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <cstdlib>
#include <limits>

namespace qov {
namespace {

// The system locale is read once, on first use: pinned before main, every test of this
// executable sees a locale whose decimal separator is a comma.
const bool localePinned = (setenv("LC_ALL", "de_DE.UTF-8", 1), true);

using U = UnitType;

// The comma operator drops the result of setenv, so the flag is true either way; the decimal
// separator is what shows that the locale took effect.
TEST(QuantityText, LocaleIsPinned) {
    ASSERT_TRUE(localePinned);
    ASSERT_EQ(QLocale::system().decimalPoint(), QLatin1Char(','));
}

TEST(QuantityText, ReadsNumbersWithUnits) {
    struct Case {
        const char16_t* text;
        boost::optional<Quantity> expected;
    };
    const Case cases[] = {
        {u"12.5 mm", Quantity(12.5, U::mm)},
        {u"12.5mm", Quantity(12.5, U::mm)},
        {u" 12.5 \t mm ", Quantity(12.5, U::mm)},
        {u"1e-3 s", Quantity(0.001, U::s)},
        {u"2e", boost::none},
        {u"-5 dB", Quantity(-5, U::dB)},
        {u"5 m\u00B2", Quantity(5, U::m2)},
        {u"7", Quantity(7)},
        {u"mm", boost::none},
        {u"abc", boost::none},
        {u"", boost::none},
        // The C locale reads the number, whatever the system locale.
        {u"3,5 cm", boost::none},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        SCOPED_TRACE(text.toStdString());
        const auto q = quantityFromText(text);
        // Both must be present or both absent; stopping here otherwise keeps the branch below from
        // reading an empty expected value.
        ASSERT_EQ(bool(q), bool(c.expected));
        if (q) {
            EXPECT_DOUBLE_EQ(q->value, c.expected->value);
            EXPECT_EQ(q->unit, c.expected->unit);
        }
    }
}

TEST(QuantityText, ReadsIntegers) {
    // The lowest 64-bit value has no positive counterpart, so reading the digits first and
    // negating afterwards would overflow.
    const auto big = integerFromText(QStringLiteral("-9223372036854775808 ms"));
    ASSERT_TRUE(big);
    EXPECT_EQ(big->value, std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(big->unit, U::ms);
    // 2^64 - 1 needs all 64 bits; a detour through double, with its 53-bit significand, would
    // round it to 2^64.
    const auto huge = unsignedFromText(QStringLiteral("18446744073709551615"));
    ASSERT_TRUE(huge);
    EXPECT_EQ(huge->value, std::numeric_limits<std::uint64_t>::max());
    EXPECT_FALSE(huge->unit);
    // Fractions, overflow, signs on unsigned values and unknown units read as nothing.
    for (const char* text : {"1.5 mm", "9223372036854775808", "2 parsecs"}) {
        EXPECT_FALSE(integerFromText(QString::fromLatin1(text))) << text;
    }
    for (const char* text : {"-1", "18446744073709551616", "1.0"}) {
        // A minus sign must not wrap to a huge value, and 1.0 is refused although it is whole.
        EXPECT_FALSE(unsignedFromText(QString::fromLatin1(text))) << text;
    }
}

TEST(QuantityText, WritesNumbersAndUnitNames) {
    EXPECT_EQ(unitName(U::mm), QStringLiteral("mm"));
    EXPECT_EQ(unitName(U::cmPerS), QStringLiteral("cm/s"));
    EXPECT_EQ(unitName(U::m2), QString::fromUtf8("m\u00B2"));
    EXPECT_TRUE(unitName(static_cast<U>(10000)).isEmpty());

    EXPECT_EQ(quantityNumberText(Quantity(0.5), 'g', 4), QStringLiteral("0.5"));
    EXPECT_EQ(quantityNumberText(Quantity(0.5, U::cm), 'g', 4), QStringLiteral("0.5 cm"));
    EXPECT_EQ(localizedQuantityText(Quantity(3.25, U::cm), 'g', 4), QStringLiteral("3,25 cm"));
    EXPECT_EQ(localizedQuantityText(Quantity(12.5, U::cm), 'g', 6), QStringLiteral("12,5 cm"));

    EXPECT_EQ(quantityText(Quantity(3.25, U::cm)), QStringLiteral("3,25 cm"));
    // Without format arguments the text has four significant digits: 0.123456 rounds to 0.1235.
    EXPECT_EQ(quantityText(Quantity(0.123456)), QStringLiteral("0,1235"));
}

TEST(QuantityText, GestationalAge) {
    struct Case {
        Quantity ga;
        int days;
        const char* text;
    };
    // Ages round to the nearest day, halves away from zero: 20.5 weeks is 143.5 days, so 144, or
    // 20 * 7 + 4, and -2.5 gives -3. The split into weeks truncates toward zero, which leaves -3
    // days as 0 weeks and -3 days. Values beyond int clamp to its limits.
    const Case cases[] = {
        {Quantity(20.5, U::weeks), 144, "20w 4d"},
        {Quantity(143.4, U::days), 143, "20w 3d"},
        {Quantity(152, U::days), 152, "21w 5d"},
        {Quantity(-3, U::days), -3, "0w -3d"},
        {Quantity(-2.5, U::days), -3, "0w -3d"},
        {Quantity(1e12, U::days), std::numeric_limits<int>::max(), nullptr},
        {Quantity(-1e12, U::weeks), std::numeric_limits<int>::min(), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ga.value);
        EXPECT_EQ(report::gaDays(c.ga), c.days);
        if (c.text) {
            EXPECT_EQ(gestationalAgeText(c.ga), QString::fromLatin1(c.text));
            EXPECT_EQ(quantityText(c.ga), QString::fromLatin1(c.text));
        }
    }
    // A bare number or a length is not an age: both throw rather than count as days.
    EXPECT_THROW(report::gaDays(Quantity(20)), QuantityException);
    EXPECT_THROW(gestationalAgeText(Quantity(20, U::mm)), QuantityException);
}

} // namespace
} // namespace qov
