/*
 * Checks the four index texts that Acoustic works out from the loaded probe model, the application
 * and the active modes. Each test loads a model through the fixture, calls findIndices and
 * compares the texts, in places also the change signals and the log records. The cases cover the
 * lookup by frequency and depth, the fallbacks when data is not available, and when the texts are
 * emptied.
 */
#include "gui/screenmodels/Acoustic.h"

#include "core/testsupport/LogRecords.h"
#include "resources/Resources.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace qov::model {
namespace {

using acoustic::ActiveMode;
using acoustic::ImageSettings;
using acoustic::Mode;

// The braces fill depth first and frequency second, the reverse of the usual reading order, so
// swapping them would mix up the two quantities.
ImageSettings image(double mhz, Quantity depth) {
    return {depth, Quantity(mhz, UnitType::MHz)};
}

ActiveMode b(std::vector<ImageSettings> images) {
    return {Mode::b, std::move(images)};
}

class AcousticTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { resources::initialise(); }

    std::vector<QString> texts() const {
        // The expected lists in the tests follow this order: mi, tib, tic, tis.
        return {acoustic.mi(), acoustic.tib(), acoustic.tic(), acoustic.tis()};
    }

    static bool logged(const test::LogRecords& records, const std::string& start) {
        const auto all = records.texts();
        // rfind with position 0 can match only at the start, so this is a prefix test.
        return std::any_of(all.begin(), all.end(),
                           [&](const std::string& t) { return t.rfind(start, 0) == 0; });
    }

    void load(const QString& model, const QString& application = "default") {
        // The null id and the fixed serial are the same in every load, so just model and
        // application vary.
        acoustic.applicationLoaded(application, QUuid(), ProbeRef(model, "serial", boost::none));
    }

    Acoustic acoustic;
};

TEST_F(AcousticTest, TakesTheLargestValueOverTheModes) {
    load("UW4WZ");
    // Mode::pw alone gives an mi of 0.72 for this model, as ApplicationChoice shows, and the b
    // image gives 0.89 in the table below, so 0.89 is the larger. The third text stays empty.
    acoustic.findIndices({{Mode::pw, {}}, b({image(5, Quantity(20, UnitType::mm))})});
    EXPECT_EQ(texts(), (std::vector<QString>{"0.89", "0.28", "", "0.15"}));
}

TEST_F(AcousticTest, BModeMiByFrequencyAndDepth) {
    load("UW4WZ");
    // The rows with logged set still expect 0.97: a failed lookup reports an error and yet yields
    // an index. 2.2 cm and 5000 kHz must be converted before they are looked up.
    const struct {
        const char* what;
        ImageSettings image;
        const char* mi;
        bool logged;
    } cases[] = {
        {"nearest depth", image(3, Quantity(16.5, UnitType::mm)), "0.97", false},
        {"halfway takes the deeper", image(3, Quantity(19.25, UnitType::mm)), "0.90", false},
        {"in another unit", image(3, Quantity(2.2, UnitType::cm)), "0.90", false},
        {"frequency not in the table", image(7, Quantity(20, UnitType::mm)), "0.97", true},
        {"frequency in kHz",
         {Quantity(20, UnitType::mm), Quantity(5000, UnitType::kHz)},
         "0.89",
         false},
        {"depth without a unit", image(5, Quantity(20)), "0.97", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new recorder for each case keeps a message from an earlier one from counting here.
        const test::LogRecords errors(log::Level::error);
        acoustic.findIndices({b({c.image})});
        EXPECT_EQ(acoustic.mi(), c.mi);
        EXPECT_EQ(logged(errors, "acoustic data not available for probe model: UW4WZ application: "
                                 "default Frequency: "),
                  c.logged);
    }
    const test::LogRecords errors(log::Level::error);
    acoustic.findIndices({b({image(7, Quantity(20, UnitType::mm))})});
    // Comparing the whole list also proves that a failed lookup logs exactly one error, with both
    // quantities to two decimals.
    EXPECT_EQ(errors.texts(), (std::vector<std::string>{
                                  "acoustic data not available for probe model: UW4WZ "
                                  "application: default Frequency: 7.00 MHz depth: 20.00 mm"}));
    // The largest image value counts, whatever the order.
    acoustic.findIndices(
        {b({image(10, Quantity(16, UnitType::mm)), image(3, Quantity(16, UnitType::mm))})});
    EXPECT_EQ(acoustic.mi(), "0.97");
}

TEST_F(AcousticTest, ModelsWithoutDashesAndUnknownModes) {
    load("J5-52");
    acoustic.findIndices({{Mode::pw, {}}});
    // The test asks just for some text here, not for a particular value.
    EXPECT_FALSE(acoustic.mi().isEmpty());

    const test::LogRecords fatal(log::Level::fatal);
    QSignalSpy tib(&acoustic, &Acoustic::tibChanged);
    // One invalid mode empties all four texts, although Mode::pw is valid by itself. The single
    // tibChanged shows that the text went straight from its old value to empty.
    acoustic.findIndices({{Mode::pw, {}}, {Mode::rf, {}}});
    EXPECT_EQ(texts(), (std::vector<QString>(4)));
    EXPECT_EQ(fatal.texts(), (std::vector<std::string>{"Invalid mode: 5"}));
    EXPECT_EQ(tib.count(), 1);
}

TEST_F(AcousticTest, ApplicationChoice) {
    {
        const test::LogRecords info(log::Level::info);
        load("UW4WZ", "cardiac");
        // No cardiac data exists for this model, so loading falls back to the default application
        // and says so at info level.
        EXPECT_TRUE(logged(info, "Acoustic data not available for probe model: UW4WZ "
                                 "application: cardiac using default application"));
    }
    acoustic.findIndices({{Mode::pw, {}}});
    EXPECT_EQ(acoustic.mi(), "0.72");

    // The same model and application again changes nothing.
    QSignalSpy mi(&acoustic, &Acoustic::miChanged);
    load("UW4WZ", "cardiac");
    EXPECT_EQ(mi.count(), 0);
    EXPECT_EQ(acoustic.mi(), "0.72");

    // Another one empties the texts until the next computation.
    load("Z942", "ocular");
    EXPECT_EQ(texts(), (std::vector<QString>(4)));
    EXPECT_EQ(mi.count(), 1);

    const test::LogRecords errors(log::Level::error);
    load("NOSUCH");
    EXPECT_TRUE(logged(errors, "acoustic data not available for probe model: NOSUCH application: "
                               "default"));
    // An unknown model has no fallback, so computing leaves the texts empty.
    acoustic.findIndices({{Mode::pw, {}}});
    EXPECT_EQ(texts(), (std::vector<QString>(4)));

    load("UW4WZ");
    // A value has to be present first, or the emptying below would prove nothing. The second
    // findIndices shows that clearing dropped the loaded data and not just the texts.
    acoustic.findIndices({{Mode::m, {}}});
    EXPECT_EQ(acoustic.tis(), "0.01");
    acoustic.clearApplication();
    EXPECT_EQ(texts(), (std::vector<QString>(4)));
    acoustic.findIndices({{Mode::m, {}}});
    EXPECT_EQ(texts(), (std::vector<QString>(4)));
}

} // namespace
} // namespace qov::model
