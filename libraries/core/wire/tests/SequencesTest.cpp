/*
 * Checks the bytes of a set of sequences and of the user controls, then the packing of a whole
 * upload. The sequence tests encode changed samples or build messages by slot number, and compare
 * the decoded record or the error text. Writing does not check ranges, so an out-of-range value is
 * encoded first and refused on reading. The upload tests call packScriptUpload, which refuses
 * missing inputs before it touches the builders, then fills one builder for each payload in a
 * fixed order; they compare those payloads with what toBytes gives for the same records.
 */
#include "ScriptSample.h"
#include "WireTest.h"

#include "core/wire/ScriptUpload.h"
#include "core/wire/sequences_generated.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>

namespace qov::comm {
namespace {

using namespace testing;
namespace fb = wire::fb;
using flatbuffers::FlatBufferBuilder;
using flatbuffers::uoffset_t;

flatbuffers::voffset_t slot(int k) {
    return flatbuffers::FieldIndexToOffset(static_cast<flatbuffers::voffset_t>(k));
}

// A zero offset is not stored, so slot k stays absent. The tests below use this for entries
// without a value and for a missing focus type.
void addOffset(FlatBufferBuilder& fbb, int k, uoffset_t offset) {
    fbb.AddOffset(slot(k), flatbuffers::Offset<void>(offset));
}

using MakeTable = std::function<uoffset_t(FlatBufferBuilder&)>;

/// A sequences message whose slot `mapSlot` holds the entries (key, value table) given.
Bytes handSequences(int mapSlot, const std::vector<std::pair<const char*, MakeTable>>& items) {
    // For each item the value table is finished first, then the key string, and only then is the
    // entry's table opened, since FlatBuffers does not nest them. Entries keep the order of
    // `items` and may repeat a key. In `mapSlot`, 0 is tx, 1 is rx and 2 is seq.
    FlatBufferBuilder fbb;
    std::vector<flatbuffers::Offset<void>> entries;
    for (const auto& [key, makeValue] : items) {
        const uoffset_t value = makeValue(fbb);
        const auto keyText = fbb.CreateString(key);
        const uoffset_t start = fbb.StartTable();
        addOffset(fbb, 1, value);
        addOffset(fbb, 0, keyText.o);
        entries.emplace_back(fbb.EndTable(start));
    }
    const auto vector = fbb.CreateVector(entries);
    const uoffset_t start = fbb.StartTable();
    addOffset(fbb, mapSlot, vector.o);
    return finish(fbb, flatbuffers::Offset<fb::sequence_Sequences>(fbb.EndTable(start)));
}

TEST(SequencesWire, RoundTripInKeyByteOrder) {
    sequence::Sequences sequences = sampleSequences(2, 6);
    // As text "10" sorts before "9", because "1" is a lower byte than "9"; the numbers they spell
    // play no part. Both come before "s0" and "s1".
    sequences.seq["10"] = sequences.seq.at("s0");
    sequences.seq["9"] = sequences.seq.at("s1");
    const Bytes bytes = toBytes(sequences);
    const auto* seq = rootOf<fb::sequence_Sequences>(bytes)->seq();
    ASSERT_EQ(seq->size(), 4u);
    EXPECT_EQ(seq->Get(0)->key()->str(), "10");
    EXPECT_EQ(seq->Get(1)->key()->str(), "9");
    EXPECT_EQ(decode<sequence::Sequences>(bytes), sequences);

    // Empty maps take no slot, so an empty set is a root table with nothing in it, and it reads
    // back as an empty set.
    EXPECT_EQ(rootSlots(toBytes(sequence::Sequences())), std::vector<int>{});
    EXPECT_EQ(decode<sequence::Sequences>(toBytes(sequence::Sequences())), sequence::Sequences());
}

TEST(SequencesWire, OptionalsAndZeroStructs) {
    sequence::Sequences sequences = sampleSequences(1, 2);
    sequence::SequenceInfo& seq = sequences.seq.at("s0");
    // A held vibration output of zeros is a zero struct and is not written, so it comes back as
    // not held. The empty string and the 0.0 below are held values too, but they do keep their
    // place.
    seq.vibro = sequence::VibroOutput{false, 0, 0, 0};
    seq.lgc = std::string();
    seq.prf = boost::none;
    sequences.rx.at("r").fixedFocusDepth = 0.0;
    const Bytes bytes = toBytes(sequences);
    const auto* root = rootOf<fb::sequence_Sequences>(bytes);
    const auto* table = root->seq()->Get(0)->value();
    EXPECT_EQ(slotsOf(table), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11}));
    // The held depth of 0.0 is a table without slots. The table itself marks the value as held,
    // and its missing content reads as 0.
    EXPECT_EQ(slotsOf(root->rx()->Get(0)->value()->fixedFocusDepth()), std::vector<int>{});

    const sequence::Sequences back = decode<sequence::Sequences>(bytes);
    EXPECT_FALSE(back.seq.at("s0").vibro);
    EXPECT_EQ(back.seq.at("s0").lgc, boost::optional<std::string>(""));
    EXPECT_EQ(back.rx.at("r").fixedFocusDepth, boost::optional<double>(0.0));
    // `seq` refers into `sequences`, so this changes the expected record. The lost vibration
    // output is the one difference between what was written and what was read.
    seq.vibro = boost::none;
    EXPECT_EQ(back, sequences);

    // A vibration output with only its period set is not zero.
    EXPECT_EQ(toBytes(sequence::VibroOutput{false, 0, 0, 100}).size(), 12u);
}

TEST(SequencesWire, EntriesWithoutValueOrRepeatedKeys) {
    const MakeTable none = [](FlatBufferBuilder&) { return uoffset_t(0); };
    // No value: the default record without checks, even where it breaks them.
    const sequence::Sequences tx = decode<sequence::Sequences>(handSequences(0, {{"t", none}}));
    EXPECT_EQ(tx.tx.at("t"), sequence::TransmitInfo());
    const sequence::Sequences rx = decode<sequence::Sequences>(handSequences(1, {{"r", none}}));
    EXPECT_EQ(static_cast<int>(rx.rx.at("r").ftype), -1);
    // The default record has a focus type of -1, which no name stands for. A message without the
    // value can therefore be read, but what it gives cannot be written again.
    EXPECT_EQ(errorOf([&] { toBytes(rx); }), "Unrecognized FocusType: -1");
    const sequence::Sequences seq = decode<sequence::Sequences>(handSequences(2, {{"s", none}}));
    EXPECT_EQ(seq.seq.at("s").vsound, 1540.0);

    // Makes a sequence table with just decim in slot 5 and the output in slot 6. A `decim` of 0
    // equals the default given to AddElement, so its slot is left out and the reader sees 0.
    const auto sequenceTable = [](std::uint32_t decim) -> MakeTable {
        return [decim](FlatBufferBuilder& fbb) {
            const auto output = fbb.CreateString("RF");
            const uoffset_t start = fbb.StartTable();
            fbb.AddElement<std::uint32_t>(slot(5), decim, 0);
            addOffset(fbb, 6, output.o);
            return fbb.EndTable(start);
        };
    };
    const sequence::Sequences first = decode<sequence::Sequences>(
        handSequences(2, {{"main", sequenceTable(4)}, {"main", sequenceTable(8)}}));
    // The first entry wins, so decim is 4 and not 8. Its vsound is 0 because the table exists
    // without that slot; the 1540 above belongs to an entry with no table at all.
    EXPECT_EQ(first.seq.at("main").decim, 4u);
    EXPECT_EQ(first.seq.at("main").vsound, 0.0);
    EXPECT_EQ(first.seq.at("main").output, sequence::OutputType::rf);
    // The second "main" would be dropped, yet its decim of 0 still fails the message. Each value
    // is read and checked before a repeated key is put aside.
    EXPECT_EQ(decodeError<sequence::Sequences>(
                  handSequences(2, {{"main", sequenceTable(4)}, {"main", sequenceTable(0)}})),
              "Value 0 for decim is less than min of 1");
}

TEST(SequencesWire, ReadingFailures) {
    // One change to a valid sample and the exact error it must cause on reading. `what` labels the
    // case in the test's output.
    struct Case {
        const char* what;
        std::function<void(sequence::Sequences&)> change;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"event angle", [](auto& s) { s.seq.at("s0").events[1].angle = 91.0; },
         "Value 91 for angle is greater than max of 90"},
        {"mapping offset", [](auto& s) { s.seq.at("s0").events[0].rx[1].elOffset = -257.0; },
         "Value -257 for el-offset is less than min of -256"},
        {"repeat", [](auto& s) { s.seq.at("s0").repeat[0].angleOffset = 90.5; },
         "Value 90.5 for angle offset is greater than max of 90"},
        {"decim", [](auto& s) { s.seq.at("s0").decim = 0; },
         "Value 0 for decim is less than min of 1"},
        {"line duration", [](auto& s) { s.seq.at("s0").events[0].lineDuration = -1; },
         "Value -1 for lineDuration is less than min of 0"},
        {"transmit", [](auto& s) { s.tx.at("t").fNumber = 0.0; },
         "Value 0 for f-number is less than min of 0.01"},
        {"receive", [](auto& s) { s.rx.at("r").focusSwitchDepth = 501.0; },
         "Value 501 for focusSwitchDepth is greater than max of 500"},
    };
    for (const Case& c : cases) {
        // Each case starts from a new sample, so one bad value is present at a time. Three events
        // are enough for the case that changes event 1.
        sequence::Sequences sequences = sampleSequences(1, 3);
        c.change(sequences);
        EXPECT_EQ(decodeError<sequence::Sequences>(toBytes(sequences)), c.error) << c.what;
    }

    // The focus type must be there and be a name of its table.
    const auto receive = [](const char* ftype) -> MakeTable {
        // The three numbers are valid, as the "fixed" case below decodes, so the focus type in
        // slot 7 decides the outcome. A null `ftype` leaves that slot out.
        return [ftype](FlatBufferBuilder& fbb) {
            const uoffset_t name = ftype ? fbb.CreateString(ftype).o : 0;
            const uoffset_t start = fbb.StartTable();
            fbb.AddElement<double>(slot(0), 5.0, 0.0);
            fbb.AddElement<double>(slot(1), 5.0, 0.0);
            fbb.AddElement<double>(slot(3), 1.0, 0.0);
            addOffset(fbb, 7, name);
            return fbb.EndTable(start);
        };
    };
    EXPECT_EQ(
        decode<sequence::Sequences>(handSequences(1, {{"r", receive("fixed")}})).rx.at("r").ftype,
        sequence::FocusType::fixed);
    EXPECT_EQ(decodeError<sequence::Sequences>(handSequences(1, {{"r", receive(nullptr)}})),
              "Cannot reset type qov::sequence::FocusType to default");
    // An unknown name must fail, but this line does not fix the wording of the error.
    EXPECT_NE(decodeError<sequence::Sequences>(handSequences(1, {{"r", receive("static")}})), "");
}

TEST(SequencesWire, FixedSizeMembers) {
    EXPECT_EQ(fromBytes<sequence::EventRepeat>(nullptr, 0), (sequence::EventRepeat{0, 0, 0, 0}));
    // One byte short of the full 24. A short payload is refused and not filled up with zeros; only
    // a payload of no bytes stands for zeros.
    EXPECT_EQ(decodeError<sequence::EventRepeat>(Bytes(23, 0)),
              "Could not interpret 23 bytes as a sequence_EventRepeat");
    EXPECT_TRUE(toBytes(sequence::EventRepeat{0, 0, -0.0, -0.0}).empty());

    // Starting from 0xFF leaves that value in the bytes not set below, 1, 6 and 7, which are
    // padding and must be ignored. The flag byte 2 reads as true, bytes 2 and 3 give 4, bytes 4
    // and 5 give 2, and bytes 8 to 11 give 100.
    Bytes vibro(12, 0xFF);
    vibro[0] = 2;
    vibro[2] = 4;
    vibro[3] = 0;
    vibro[4] = 2;
    vibro[5] = 0;
    const std::uint32_t period = 100;
    std::memcpy(vibro.data() + 8, &period, 4);
    EXPECT_EQ(decode<sequence::VibroOutput>(vibro), (sequence::VibroOutput{true, 4, 2, 100}));
}

// --- User controls ---------------------------------------------------------------------------

TEST(UserControlsWire, BytesAndChecks) {
    EXPECT_TRUE(toBytes(UserControlsCalc()).empty());
    EXPECT_TRUE(toBytes(UserControlsCalc{-0.0, -0.0, -0.0, -0.0, -0.0, false}).empty());
    EXPECT_EQ(fromBytes<UserControlsCalc>(nullptr, 0), UserControlsCalc());
    // The flag alone makes the record differ from zero, so it travels in full: five doubles take
    // bytes 0 to 39, the flag is byte 40, and seven bytes of padding make 48.
    const Bytes onlyFlag = toBytes(UserControlsCalc{0, 0, 0, 0, 0, true});
    ASSERT_EQ(onlyFlag.size(), 48u);
    EXPECT_EQ(onlyFlag[40], 1);
    EXPECT_EQ(roundTrip(sampleUserControls()), sampleUserControls());

    Bytes padded = toBytes(sampleUserControls());
    // Any flag byte other than 0 should read as true, so 2 must equal the 1 that the writer puts
    // there. Bytes 41 to 47 are padding and are filled with 0xFF to show that they have no effect.
    padded[40] = 2;
    std::fill(padded.begin() + 41, padded.end(), 0xFF);
    EXPECT_EQ(decode<UserControlsCalc>(padded), sampleUserControls());

    EXPECT_EQ(decodeError<UserControlsCalc>(Bytes(47, 0)),
              "Could not interpret 47 bytes as a UserControlsCalc");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<std::pair<UserControlsCalc, std::string>> bad = {
        {{20.5, 0, 0, 0, 0, false}, "Value 20.5 for top gain is greater than max of 20"},
        {{0, 0, 0, -1, 0, false}, "Value -1 for target depth is less than min of 0"},
        {{0, -21, 0, 0, 0, false}, "Value -21 for center gain is less than min of -20"},
        {{0, 0, 0, 0, nan, false}, "Value nan for gamma offset is less than min of -0.5"},
    };
    for (const auto& [record, error] : bad) {
        EXPECT_EQ(decodeError<UserControlsCalc>(toBytes(record)), error);
        // checkRanges on the record itself must give the same text as reading its bytes. The
        // record is bound to a new name in the capture, because C++17 does not let a lambda
        // capture a structured binding directly.
        EXPECT_EQ(errorOf([&checked = record] { checked.checkRanges(); }), error);
    }
    // These values lie on the limits, such as 20 for the top gain and -20 for the center gain, and
    // the limits themselves are allowed.
    EXPECT_NO_THROW(decode<UserControlsCalc>(toBytes(UserControlsCalc{20, -20, 0, 50, 0.5, true})));
}

// --- The upload's payloads -------------------------------------------------------------------

TEST(ScriptUpload, AbsentInputsAreNamedInArgumentOrder) {
    const auto script = std::make_shared<const sequence::Script>(sampleScript(1));
    const auto sequences = std::make_shared<const sequence::Sequences>(sampleSequences(1, 2));
    const auto probe = std::make_shared<const Probe>();
    const auto controls = std::make_shared<const UserControlsCalc>();
    const auto map = std::make_shared<const parameter::Map>();
    // Starts with one builder so that the last check can show that the vector keeps its size when
    // an input is missing. The default probe and controls are enough here, since the calls stop
    // before packing.
    std::vector<Builder> builders(1);
    const auto upload = [&](auto s, auto q, auto p, auto u, auto m) {
        return errorOf([&] { packScriptUpload(s, q, p, u, m, builders); });
    };
    EXPECT_EQ(upload(nullptr, nullptr, nullptr, nullptr, nullptr), "No script loaded");
    // The probe and the parameters are missing as well, but the sequences come earlier in the
    // argument list, so they are the ones named.
    EXPECT_EQ(upload(script, nullptr, nullptr, controls, nullptr), "No sequences loaded");
    EXPECT_EQ(upload(script, sequences, nullptr, nullptr, map), "No probe loaded");
    EXPECT_EQ(upload(script, sequences, probe, nullptr, nullptr), "No user gain loaded");
    EXPECT_EQ(upload(script, sequences, probe, controls, nullptr), "No parameters loaded");
    EXPECT_EQ(builders.size(), 1u);
}

Probe sampleProbe() {
    Probe probe;
    probe.geometry = {probe::Type::linear, 128, 300.0, 0.0, 0.5};
    probe.capabilities = {128, 64, 64, 2, 60.0, 40.0, driver::HardwareVersion::v1};
    probe.stackinfo = {6.0, 40.0, 3.5, 1.5, 5.0, true};
    return probe;
}

TEST(ScriptUpload, PayloadsFollowTheScannerOrder) {
    const Probe probe = sampleProbe();
    const sequence::Script script = sampleScript(2);
    const sequence::Sequences sequences = sampleSequences(1, 4);
    const parameter::Map map = {{"depth", "10"}};
    std::vector<Builder> builders(1);
    packScriptUpload(std::make_shared<const sequence::Script>(script),
                     std::make_shared<const sequence::Sequences>(sequences),
                     std::make_shared<const Probe>(probe),
                     std::make_shared<const UserControlsCalc>(),
                     std::make_shared<const parameter::Map>(map), builders);
    // The vector grows from 1 builder to 6. The payload order differs from the argument order: the
    // probe is at 1, the user controls at 2, the script at 3, the sequences at 4 and the
    // parameters at 5.
    ASSERT_EQ(builders.size(), 6u);
    const auto bytesOf = [&](int k) {
        return Bytes(builders[k].data(), builders[k].data() + builders[k].size());
    };
    EXPECT_EQ(bytesOf(1), toBytes(probe));
    // Default controls are all zero and so give no bytes, but they keep their place, so the script
    // stays at index 3.
    EXPECT_EQ(builders[2].size(), 0u);
    EXPECT_EQ(bytesOf(3), toBytes(script));
    EXPECT_EQ(bytesOf(4), toBytes(sequences));
    EXPECT_EQ(bytesOf(5), toBytes(map));
}

TEST(ScriptUpload, ConverterErrorsStopThePacking) {
    sequence::Script script = sampleScript(1);
    script.afe = sequence::AfeInfo();
    std::vector<Builder> builders;
    EXPECT_EQ(errorOf([&] {
                  packScriptUpload(std::make_shared<const sequence::Script>(script),
                                   std::make_shared<const sequence::Sequences>(),
                                   std::make_shared<const Probe>(sampleProbe()),
                                   std::make_shared<const UserControlsCalc>(),
                                   std::make_shared<const parameter::Map>(), builders);
              }),
              "Unrecognized VcaPower: -1");
    // The vector was empty before the call, so these builders exist because it is resized before
    // packing starts. The script's payload at 3 failed, and the sequences at 4, which come after
    // it, have nothing in them either.
    EXPECT_EQ(builders[3].size(), 0u);
    EXPECT_EQ(builders[4].size(), 0u);
}

// The sections that travel alone: front end (22), inertial module (27), power supply (33).
TEST(ScriptUpload, SectionsPackAlone) {
    const sequence::Script script = sampleScript(1);
    // One builder serves each pack in turn. Every call replaces the payload before it, so the
    // sizes below are those of the last record and do not add up.
    Builder builder;
    pack(script.afe, builder);
    EXPECT_EQ(Bytes(builder.data(), builder.data() + builder.size()), toBytes(script.afe));
    EXPECT_EQ(decode<sequence::AfeInfo>(toBytes(script.afe)), script.afe);
    pack(script.inertial, builder);
    EXPECT_EQ(
        decode<sequence::InertialInfo>(Bytes(builder.data(), builder.data() + builder.size())),
        script.inertial);
    pack(script.power, builder);
    EXPECT_EQ(builder.size(), 40u);
    // A zero supply after a 40-byte one must leave a size of 0. If the old payload stayed in the
    // builder, it would be sent in place of the zeros.
    pack(sequence::PowerSupplyInfo{0.0, 0.0, 0, 0, 0, 0.0, false}, builder);
    EXPECT_EQ(builder.size(), 0u);
    // Packing checks no range: a supply the scanner would refuse still travels.
    pack(sequence::PowerSupplyInfo{50.0, 0.0, 0, 0, 0, 0.0, false}, builder);
    EXPECT_EQ(builder.size(), 40u);
}

} // namespace
} // namespace qov::comm
