/*
 * Exercises producers, which carry a record between its owner and named parameters. evaluate()
 * asks the produce callback and writes the fields through the bound writer, while update() with
 * reload first reads the stored values and hands them to the consume callback. Many tests replace
 * the parameters by the maps and the call log in Outputs, and others use a real Collection with
 * Assignments. A producer has to be bound before its writes can arrive anywhere.
 */
#include "core/parameter/MakeProducer.h"

#include "core/display/DisplayControls.h"
#include "core/display/GateInfo.h"
#include "core/display/Rect.h"
#include "core/enums/types/SequenceEnums.h"
#include "core/parameter/Assignments.h"
#include "core/parameter/Collection.h"
#include "core/parameter/Parameter.h"
#include "core/parameter/ScanOptions.h"
#include "core/parameter/UserControlsCalc.h"
#include "core/parameter/UserControlsScript.h"
#include "core/prescan/Metrics.h"
#include "core/prescan/ROI.h"
#include "core/prescan/Steer.h"
#include "core/testsupport/ErrorOf.h"
#include "core/units/tests/Printers.h"

#include <boost/optional/optional_io.hpp>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace qov::parameter {
namespace {

using U = UnitType;
using sequence::DuplexMode;

/// Records the writes and serves read-backs from a fixed map, in call order.
struct Outputs {
    // The returned function keeps a pointer to this object, so Outputs is declared ahead of the
    // producer that is bound to it. The log keeps repeated writes, whereas the maps hold only the
    // latest one for each name.
    ValueWriter writer() {
        return [this](const std::string& name, const ValueVariant& value, ChangingUnits mode) {
            log.push_back("write " + name);
            written[name] = value;
            modes[name] = mode;
        };
    }
    // A name without an entry reads as an empty value, which is how tests play a missing
    // parameter. The map is looked up at each call, so it can be changed between two updates.
    ValueReader reader() {
        return [this](const std::string& name) {
            const auto it = stored.find(name);
            return it == stored.end() ? OptionalValue() : it->second;
        };
    }
    // Kept apart from the written values, so a write never changes what the next read-back finds.
    std::map<std::string, OptionalValue> stored;
    std::map<std::string, ValueVariant> written;
    std::map<std::string, ChangingUnits> modes;
    std::vector<std::string> log;
};

TEST(Producer, WritesEveryFieldOnlyOnceBound) {
    int produced = 0;
    // 4294967295 is the largest 32-bit unsigned number. It would turn negative on a detour through
    // a signed 32-bit integer, while a double holds it exactly.
    Rect rect{-5, 7, 4294967295u, 2};
    const auto producer = makeProducer(Produce<Rect>([&] {
                                           ++produced;
                                           return rect;
                                       }),
                                       Consume<Rect>([](const auto&) {}), "b/color ");
    // Names are the prefix followed directly by the field name, so the space between them belongs
    // to the prefix. They are known before anything is bound.
    EXPECT_EQ(producer->outputs(), (std::vector<std::string>{"b/color x", "b/color y",
                                                             "b/color width", "b/color height"}));
    EXPECT_TRUE(producer->inputs().empty());
    producer->evaluate();
    EXPECT_EQ(produced, 0) << "an unbound producer never asks its owner";

    Outputs out;
    // The bound reader can stay empty, since evaluate() only writes here and update() is given its
    // own reader in the tests below.
    producer->bind(ValueReader(), out.writer());
    producer->evaluate();
    EXPECT_EQ(produced, 1);
    EXPECT_EQ(out.written["b/color x"], ValueVariant(Quantity(-5.0)));
    EXPECT_EQ(out.written["b/color width"], ValueVariant(Quantity(4294967295.0)));
    EXPECT_EQ(out.modes["b/color width"], ChangingUnits::Disallow);
}

TEST(Producer, ReloadConsumesBeforeWritingAndSkipsFields) {
    Outputs out;
    std::vector<boost::optional<DisplayControls>> consumed;
    // The consumer adds to the same log as the writer, which puts read-back and writes into one
    // sequence. The last argument is asked with the field index, and index 1 is autoHrEnabled, the
    // second of the three flags.
    const auto producer = makeProducer(Produce<DisplayControls>([] {
                                           return DisplayControls{true, true, true};
                                       }),
                                       Consume<DisplayControls>([&](const auto& record) {
                                           out.log.push_back("consume");
                                           consumed.push_back(record);
                                       }),
                                       [](std::size_t index) { return index == 1; });
    EXPECT_EQ(producer->outputs().size(), 3u) << "skipped fields are still declared";
    producer->bind(ValueReader(), out.writer());
    // The quantity under autoHrEnabled is no valid flag, so the record only survives if that field
    // is left alone. highFREnabled has no entry at all and comes back as false, which gives {true,
    // false, false}.
    out.stored = {{"centerGuideEnabled", true}, {"autoHrEnabled", Quantity(3)}};
    producer->update(out.reader(), true);
    EXPECT_EQ(out.log, (std::vector<std::string>{"consume", "write centerGuideEnabled",
                                                 "write highFREnabled"}));
    ASSERT_EQ(consumed.size(), 1u);
    EXPECT_TRUE(consumed[0] == (DisplayControls{true, false, false}))
        << "the skipped field is not read back";

    // The first update left its entries in the log, and its "consume" at the front would hide what
    // the second one does.
    out.log.clear();
    producer->update(out.reader(), false);
    EXPECT_EQ(out.log.front(), "write centerGuideEnabled") << "no read-back without reload";
}

TEST(Producer, ReadBackFollowsTheFieldBounds) {
    Outputs out;
    std::vector<boost::optional<UserControlsScript>> consumed;
    const auto producer = makeProducer(
        Produce<UserControlsScript>([] {
            return UserControlsScript{true, 0.5, 0.5, 0.5};
        }),
        Consume<UserControlsScript>([&](const auto& record) { consumed.push_back(record); }));
    producer->bind(ValueReader(), out.writer());
    // cfiGain at 1 and dynamicRange at 0 are both accepted, so these values lie within the bounds.
    out.stored = {{"dynamicRangeEnabled", false},
                  {"cfiGain", Quantity(1)},
                  {"dynamicRange", Quantity(0)},
                  {"strainOpacity", Quantity(0.25)}};
    producer->update(out.reader(), true);
    // 1.5 is beyond what cfiGain allows. The update does not throw but calls the consumer with an
    // empty record, so a consumer has to handle that case, and the valid fields are not delivered
    // on their own.
    out.stored["cfiGain"] = Quantity(1.5);
    EXPECT_NO_THROW(producer->update(out.reader(), true));
    ASSERT_EQ(consumed.size(), 2u);
    EXPECT_TRUE(consumed[0] == (UserControlsScript{false, 1.0, 0.0, 0.25}));
    EXPECT_FALSE(consumed[1]);
    // What goes out is the owner's 0.5, not the 1 or 1.5 that was read.
    EXPECT_EQ(out.written["cfiGain"], ValueVariant(Quantity(0.5)));
}

TEST(Producer, OptionalRecordsWriteNothingWhenAbsent) {
    Outputs out;
    int produced = 0;
    // Captured by reference, so filling it in later turns the same producer from absent to
    // present.
    boost::optional<prescan::ROI> region;
    const auto producer = makeProducer(MaybeProduce<prescan::ROI>([&] {
                                           ++produced;
                                           return region;
                                       }),
                                       Consume<prescan::ROI>([](const auto&) {}), "pw ");
    // Unlike the plain Produce above, the optional form is called before bind() as well, so its
    // callback must cope with being asked that early.
    producer->evaluate();
    EXPECT_EQ(produced, 1) << "asked even while unbound";
    EXPECT_TRUE(out.written.empty());
    producer->bind(ValueReader(), out.writer());
    producer->evaluate();
    EXPECT_TRUE(out.written.empty());
    // The four values are written to four parameters, and the last one becomes the end sample.
    region = prescan::ROI{1, 2, 3, 4};
    producer->evaluate();
    EXPECT_EQ(out.written.size(), 4u);
    EXPECT_EQ(out.written["pw end sample"], ValueVariant(Quantity(4)));
}

TEST(Producer, GateEdgesBringTheirUnits) {
    Collection collection([](std::weak_ptr<Assignments>) {});
    // The two parameters start differently on purpose: top already has millimetres, bottom has no
    // unit.
    collection.get("pw top")->setValue(Quantity(5, U::mm));
    collection.get("pw bottom")->setValue(Quantity(1));
    const auto producer = makeProducer(
        MaybeProduce<GateInfo>([] {
            return boost::optional<GateInfo>(GateInfo{Quantity(2, U::cm), Quantity(3, U::cm)});
        }),
        Consume<GateInfo>([](const auto&) {}), "pw ");
    // Creating the assignments already binds and evaluates the producer, so no explicit evaluate()
    // is needed. The 2 cm for top are converted to the parameter's own unit and become 20 mm.
    const auto assignments = Assignments::create(collection, {producer}, {});
    EXPECT_EQ(collection.get("pw top")->value(), OptionalValue(Quantity(20, U::mm)));
    EXPECT_EQ(collection.get("pw bottom")->value(), OptionalValue(Quantity(3, U::cm)))
        << "a unitless parameter takes the written units";
}

TEST(Producer, DuplexModeAsItsName) {
    Outputs out;
    std::vector<boost::optional<DuplexMode>> consumed;
    DuplexMode mode = DuplexMode::bimage;
    const auto producer = makeEnumProducer(
        Produce<DuplexMode>([&] { return mode; }),
        Consume<DuplexMode>([&](const auto& value) { consumed.push_back(value); }));
    EXPECT_EQ(producer->outputs(), std::vector<std::string>{"pwMode"});
    producer->bind(ValueReader(), out.writer());
    // Three read-backs follow: a known name, an unknown name and a value of the wrong type.
    out.stored = {{"pwMode", std::string("mono")}};
    producer->update(out.reader(), true);
    out.stored = {{"pwMode", std::string("stereo")}};
    producer->update(out.reader(), true);
    out.stored = {{"pwMode", Quantity(1)}};
    producer->update(out.reader(), true);
    // Three updates lead to only two deliveries. Of the two unusable values, one reaches the
    // consumer as an empty mode and the other does not reach it.
    EXPECT_TRUE(consumed ==
                (std::vector<boost::optional<DuplexMode>>{DuplexMode::mono, boost::none}));
    EXPECT_EQ(out.written["pwMode"], ValueVariant(std::string("bimage")));

    // The updates above have already written pwMode, so the map must be emptied before its
    // emptiness can prove anything.
    out.written.clear();
    mode = static_cast<DuplexMode>(7);
    producer->evaluate();
    EXPECT_TRUE(out.written.empty()) << "a value without a name is not written";
}

TEST(Producer, SingleQuantity) {
    Outputs out;
    boost::optional<Quantity> value;
    std::vector<boost::optional<Quantity>> consumed;
    const auto producer = makeQuantityProducer(
        MaybeProduce<Quantity>([&] { return value; }),
        Consume<Quantity>([&](const auto& read) { consumed.push_back(read); }), "pwPrf");
    producer->bind(ValueReader(), out.writer());
    // A flag where a quantity is expected. The consumer still gets its call, with an empty value,
    // and since the owner has nothing to offer yet, nothing is written.
    out.stored = {{"pwPrf", true}};
    producer->update(out.reader(), true);
    EXPECT_TRUE(out.written.empty());
    // Reading and writing stay separate within one update: the consumer sees the stored 3 kHz, and
    // the owner's 2.5 kHz is what gets written.
    value = Quantity(2.5, U::kHz);
    out.stored = {{"pwPrf", Quantity(3, U::kHz)}};
    producer->update(out.reader(), true);
    EXPECT_EQ(consumed, (std::vector<boost::optional<Quantity>>{boost::none, Quantity(3, U::kHz)}));
    EXPECT_EQ(out.written["pwPrf"], ValueVariant(Quantity(2.5, U::kHz)));
}

TEST(Producer, UserControlsWriteInTheirUnitsAndReadBackWhole) {
    Outputs out;
    std::vector<boost::optional<UserControlsCalc>> consumed;
    // Index 5 is autoGainEnabled, the last of the six fields, which is therefore neither written
    // nor read back.
    const auto producer = makeProducer(
        Produce<UserControlsCalc>([] { return UserControlsCalc{1, 2, 3, 4, 0.25, true}; }),
        Consume<UserControlsCalc>([&](const auto& record) { consumed.push_back(record); }),
        [](std::size_t index) { return index == 5; });
    producer->bind(ValueReader(), out.writer());
    // The depth is stored in millimetres but the record counts in centimetres, so 50 mm is
    // consumed as 5. In the other direction the record's 4 is written as 4 cm.
    out.stored = {{"top gain", Quantity(1, U::dB)},    {"center gain", Quantity(2, U::dB)},
                  {"bottom gain", Quantity(3, U::dB)}, {"target depth", Quantity(50, U::mm)},
                  {"gamma offset", Quantity(0.25)},    {"autoGainEnabled", true}};
    producer->update(out.reader(), true);
    EXPECT_EQ(out.written["target depth"], ValueVariant(Quantity(4.0, U::cm)));
    EXPECT_EQ(out.written.count("autoGainEnabled"), 0u);
    ASSERT_EQ(consumed.size(), 1u);
    EXPECT_TRUE(consumed[0] == (UserControlsCalc{1, 2, 3, 5, 0.25, false}))
        << "the skipped flag is not read back";

    // A gain has to be present, unlike the display flag above that fell back to false: one gap
    // empties the whole record.
    out.stored.erase("center gain");
    producer->update(out.reader(), true);
    EXPECT_FALSE(consumed.back()) << "a missing gain leaves nothing to consume";
    // The null pointer only selects the record type and is not read. The list holds five names for
    // six fields, as autoGainEnabled is not among them.
    EXPECT_EQ(producerOutputs(static_cast<const UserControlsCalc*>(nullptr)),
              (std::vector<std::string>{"top gain", "center gain", "bottom gain", "target depth",
                                        "gamma offset"}));
}

TEST(Producer, OutputNamesAndRangeNotifiers) {
    EXPECT_EQ(producerOutputs(static_cast<const ScanOptions*>(nullptr)),
              std::vector<std::string>{"user gamma"});
    EXPECT_EQ(producerOutputs(static_cast<const GateInfo*>(nullptr), "m "),
              (std::vector<std::string>{"m top", "m bottom"}));
    // Only the name is looked at, so an empty callback is enough.
    EXPECT_EQ(makeSteerRangeNotifier({}, "color ")->name, "color steer");
    EXPECT_EQ(makeTargetDepthRangeNotifier({})->name, "target depth");

    // Nothing has asked this collection for 'target depth', so the parameter does not exist. A
    // range notifier needs its parameter beforehand, and constructing the assignments throws
    // instead of creating it.
    Collection collection([](std::weak_ptr<Assignments>) {});
    EXPECT_EQ(test::errorOf([&] {
                  Assignments(collection.updater, collection, {},
                              {makeTargetDepthRangeNotifier({})}, {});
              }),
              "Error: could not find input range parameter 'target depth'");
}

TEST(Producer, GoneAssignmentsTakeTheWritesWithThem) {
    // The collection is held on its own so that it outlives the assignments and its value can
    // still be inspected at the end.
    auto collection = std::make_shared<Collection>([](std::weak_ptr<Assignments>) {});
    prescan::Steer steer{12.5};
    const auto producer = makeProducer(Produce<prescan::Steer>([&] { return steer; }),
                                       Consume<prescan::Steer>([](const auto&) {}), "color ");
    auto assignments = Assignments::create(*collection, {producer}, {});
    EXPECT_EQ(collection->get("color steer")->value(), OptionalValue(Quantity(12.5, U::degrees)));
    // Drops the only reference the test holds, while producer and collection stay alive. The
    // producer must not keep the assignments going through its bound writer.
    assignments.reset();
    // A write that still got through would show as 20 degrees in place of 12.5.
    steer.angle = 20;
    EXPECT_NO_THROW(producer->evaluate());
    EXPECT_EQ(collection->get("color steer")->value(), OptionalValue(Quantity(12.5, U::degrees)));
}

} // namespace
} // namespace qov::parameter
