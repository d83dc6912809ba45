// Every refusal of the sequence table build and its helpers, with its exact text. Each case
// breaks one thing in an otherwise valid build (SequenceInputs) or calls a helper directly.

#include "core/table/tests/SequenceFixtures.h"

#include "core/table/Pulses.h"
#include "core/table/Routing.h"
#include "core/table/Sequence.h"
#include "core/testsupport/ErrorOf.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace qov::table::test {
namespace {

using qov::test::errorOf;

// One refusal to provoke. The change is applied to a fresh set of valid inputs, and the message is
// compared as a whole, so a reworded error text in the build fails its case here.
struct ErrorCase {
    const char* what;
    // The cases pass generic lambdas. Converting them to this type fixes their auto& parameter to
    // SequenceInputs&.
    std::function<void(SequenceInputs&)> change;
    std::string message;
};

// Builds with one change applied and returns the text of the error, or "no error" when the build
// succeeds. Inputs and table are created anew on each call, so no change leaks into the next case.
// The change itself runs outside errorOf, which therefore sees only what the build throws.
std::string buildError(const std::function<void(SequenceInputs&)>& change) {
    SequenceInputs in;
    change(in);
    Sequence table;
    return errorOf([&] { in.build(table); });
}

TEST(SequenceErrorsTest, EveryRefusalNamesItsCause) {
    // 32 pulses pass the general limit, which refuses 33 in the "long pulse train" case, and so
    // reach the v2 limit of 31. The case that uses this string captures it by value, hence its
    // [=].
    const std::string thirtyTwo(32, '+');
    const ErrorCase cases[] = {
        {"transmit channels", [](auto& in) { in.probe.capabilities.txChannels = 32; },
         "Unclear how to pack transmit bits for 32 transmit channels (expected 64)"},
        {"fixed focus without depths",
         [](auto& in) {
             // No event refers to "unused", so this case shows that the focus check covers
             // receives outside the enabled sequences too.
             auto& r = in.sequences.rx["unused"] = in.sequences.rx["r"];
             r.ftype = sequence::FocusType::fixed;
             // One of the two depths is given and the other stays unset, which is still refused
             // because the message asks for both.
             r.fixedFocusDepth = 20.0;
         },
         "Receive 'unused' specifies fixed focusing but does not specify both the 'fixed focus "
         "depth' and the 'focusSwitchDepth'"},
        {"missing sequence",
         [](auto& in) {
             // The entry has to be enabled to be refused: a disabled entry may name a sequence
             // that does not exist, as "off" does in SequenceTest.cpp.
             in.imaging.push_back({"nope", "x", true});
         },
         "Imaging configuration references missing sequence 'nope'"},
        {"missing lgc", [](auto& in) { in.seq().lgc = std::string("x"); },
         "Sequence 'a' references missing lgc 'x'"},
        {"missing tgc max", [](auto& in) { in.seq().tgcmax = std::string("x"); },
         "Sequence 'a' references missing tgc max 'x'"},
        {"missing transmit", [](auto& in) { in.seq().events[0].tx = "x"; },
         "Sequence 'a' references missing transmit 'x'"},
        {"long pulse train", [](auto& in) { in.sequences.tx["t"].shape = std::string(33, '-'); },
         "Transmit 't' uses a pulse train which is more than 32 pulses: (length = 33)"},
        {"missing tgc", [](auto& in) { in.seq().events[0].tgc = "x"; },
         "Sequence 'a' references missing tgc 'x'"},
        {"no mappings", [](auto& in) { in.seq().events[0].rx.clear(); },
         "Sequence 'a' has no receive mappings"},
        {"too many mappings",
         [](auto& in) { in.seq().events[0].rx.resize(9, in.seq().events[0].rx[0]); },
         "Sequence 'a' has more receive mappings (9) than beamformers (8)"},
        {"missing receive",
         [](auto& in) {
             // The bad mapping goes behind the valid one, so a check of the first mapping alone
             // would miss it.
             in.seq().events[0].rx.push_back({0, 0, "x"});
         },
         "Sequence 'a' references missing receive 'x'"},
        {"missing apodization", [](auto& in) { in.sequences.rx["r"].apod = "x"; },
         "Sequence 'a', receive 'r' references missing apodization curve 'x'"},
        {"missing dtgc", [](auto& in) { in.sequences.rx["r"].dtgc = "x"; },
         "Sequence 'a', receive 'r' references missing dtgc curve 'x'"},
        {"short line",
         [](auto& in) {
             // The copy leaves event 0 valid, so the message has to name event 1, the one that
             // breaks the rule.
             in.seq().events.push_back(in.seq().events[0]);
             // One below the minimum of ceil((330 + 1040) / 20) + 30 = 99 µs.
             // BlankEventsAndLineDurations in SequenceTest.cpp shows that 99 itself is accepted.
             in.seq().events[1].lineDuration = 98;
         },
         "Cannot sequence event 1 because the event line duration 98 microsec is less than the "
         "minimum (99 microsec) for this depth"},
        {"short target", [](auto& in) { in.seq().targetLineDuration = 50; },
         "Cannot sequence event 0 because the event line duration 50 microsec is less than the "
         "minimum (99 microsec) for this depth"},
        {"repeat count 0",
         [](auto& in) {
             // The fields are the number of events in the group, how often it plays, then the
             // element and angle steps per replay. A group of no events is refused even though it
             // would fit.
             in.seq().repeat = {{0, 2, 0, 0}};
         },
         "Sequence 'a' has a repeat (count 0, times 2) that does not fit its 1 events"},
        {"repeat times 0",
         [](auto& in) {
             in.seq().repeat = {{1, 0, 0, 0}};
         },
         "Sequence 'a' has a repeat (count 1, times 0) that does not fit its 1 events"},
        {"repeats past the events",
         [](auto& in) {
             // Each instruction takes its own events after those of the one before. The first uses
             // up event 0, so the second would need an event 1 that the sequence does not have.
             in.seq().repeat = {{1, 2, 0, 0}, {1, 2, 0, 0}};
         },
         "Sequence 'a' has a repeat (count 1, times 2) that does not fit its 1 events"},
        // Word 11 of a beamformer: decim - 1 in bits 24-29 below the IQ flag, the filter in
        // bits 16-23.
        {"decimation past its field", [](auto& in) { in.seq().decim = 128; },
         "Sequence 'a' has a decimation of 128, which does not fit the beamformer's field (1 "
         "to 64)"},
        {"decimation of 0", [](auto& in) { in.seq().decim = 0; },
         "Sequence 'a' has a decimation of 0, which does not fit the beamformer's field (1 to "
         "64)"},
        {"decimation filter past its field",
         [](auto& in) {
             in.seq().events.push_back(in.seq().events[0]);
             // One past the 8-bit field. The value 255 passes in CheckedFieldsPassWhenValid.
             in.seq().events[1].decimLPFID = 256;
         },
         "Sequence 'a', event 1 has a decimation filter identifier of 256, which does not fit "
         "the beamformer's field (0 to 255)"},
        {"table past the memory",
         [](auto& in) {
             // The count itself fits 32 bits, but at 316 words of 4 bytes per record the table
             // would need 4000000000 x 1264 bytes, about 5 TB.
             in.seq().repeat = {{1, 4000000000u, 0, 0}};
         },
         "Cannot sequence 4000000000 events: the table would exceed the 4294967295 bytes of the "
         "sequence memory"},
        {"v2 elements", [](auto& in) { in.probe.geometry.elements = 193; },
         "Cannot calculated for 193 elements (logic only supports 192)"},
        {"HV2901 channels",
         [](auto& in) {
             in.probe = v1Probe();
             // 24 = 16 + 8 leaves half a chip over.
             in.probe.capabilities.rxChannels = 24;
         },
         "Number of channels (24) is not a multiple of the channels per HV2901 chip (16)"},
        {"HV2901 without channels",
         [](auto& in) {
             in.probe = v1Probe();
             // 0 % 16 is 0, so a test of the remainder alone would let this through; zero channels
             // need a refusal of their own.
             in.probe.capabilities.rxChannels = 0;
         },
         "Number of channels (0) is not a multiple of the channels per HV2901 chip (16)"},
        // R 16: the receive aperture starts at 95 - 8 = 87; element 87 transmits on
        // 32 + (43 + 96) % 32 = 43 and receives on 16 + 43 % 16 = 27.
        {"route past the receive channels", [](auto& in) { in.probe.capabilities.rxChannels = 16; },
         "Element 87 is mapped to channel 27 beyond the 16 channels"},
        // 288 elements: element 0 is b = 143 on chip 288 / 32 + 143 / 16 = 17, which as a
        // receive switch (bit 17 + 16) does not fit a 32-bit multiplexer word.
        {"HV2901 chip past the multiplexer word",
         [](auto& in) {
             in.probe = v1Probe();
             in.probe.geometry.elements = 288;
         },
         "Element 0 is mapped to switch chip 17 beyond the chips of a multiplexer word"},
        {"transmit channel set", [](auto& in) { in.sequences.tx["t"].channels = "0-64"; },
         "'0-64' could not be parsed as 'all', 'none', or a set of values and ranges"},
        {"receive channel set", [](auto& in) { in.sequences.rx["r"].channels = "1 2"; },
         "'1 2' could not be parsed as 'all', 'none', or a set of values and ranges"},
        {"v2 pulse train", [=](auto& in) { in.sequences.tx["t"].shape = thirtyTwo; },
         "Shape string " + thirtyTwo + " is 32 pulses which is longer than the maximum of 31"},
        {"v2 cycles", [](auto& in) { in.sequences.tx["t"].freq = 60.0; },
         "Chosen transmit clock frequency (60MHz) is not possible from transmit clock (120MHz): "
         "each pulse would have to be -1 clock cycles"},
        {"HV7351 divisor",
         [](auto& in) {
             in.probe = v1Probe();
             // 120 / 0.9 = 133.3 clock periods per transmit cycle, or 66.7 per half cycle, which
             // rounds to the 67 in the message.
             in.sequences.tx["t"].freq = 0.9;
         },
         "Chosen transmit clock frequency (0.9MHz) is not possible from transmit clock (120MHz): "
         "divisor would have to be 67"},
        {"pulse level", [](auto& in) { in.sequences.tx["t"].shape = "+x-"; },
         "Invalid transmit pulse type: x"},
        {"HV7351 pulse level",
         [](auto& in) {
             // The v1 probe encodes its pulses separately from v2, so the refusal of an unknown
             // level is checked there as well. The bad character comes last, after two valid ones.
             in.probe = v1Probe();
             in.sequences.tx["t"].shape = "+-?";
         },
         "Invalid transmit pulse type: ?"},
    };
    // EXPECT rather than ASSERT, so that one wrong text does not hide the cases after it; the
    // label tells which case failed.
    for (const ErrorCase& c : cases) {
        EXPECT_EQ(buildError(c.change), c.message) << c.what;
    }

    // Two elements on one channel cannot come from the built-in routings.
    const std::vector<ElementRoute> clash{{0, 0, 0}, {3, 3, 0}, {3, 3, 0}};
    // Channel 3 is within the 4 channels given, so only the clash can be refused. Elements 1 and 2
    // share it, and the message names the later element first.
    EXPECT_EQ(errorOf([&] { channelElements(clash, 4, 0); }),
              "Element 2 is mapped to channel 3 which is also mapped to element 1");
}

TEST(SequenceErrorsTest, CheckedFieldsPassWhenValid) {
    // The base of the cases above builds, so each case fails for its own change only.
    EXPECT_EQ(buildError([](auto&) {}), "no error");
    // Several cases switch to the v1 probe before their own change, so that base must build as
    // well.
    EXPECT_EQ(buildError([](auto& in) { in.probe = v1Probe(); }), "no error");
    EXPECT_EQ(buildError([](auto& in) {
                  // The largest values that fit: 64 is stored as 63, which fills the 6 bits of the
                  // decimation field, and 255 fills the 8 bits of the filter field. The error
                  // cases above use values past these limits.
                  in.seq().decim = 64;
                  in.seq().events[0].decimLPFID = 255;
              }),
              "no error");
}

} // namespace
} // namespace qov::table::test
