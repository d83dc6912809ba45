// The script upload against the loopback scanner: the five payloads in the scanner's order,
// the scanner's answer, and inputs that stop the request before anything is written.

#include "core/driver/socket/Requests.h"
#include "core/driver/tests/LoopbackScanner.h"
#include "core/wire/Convert.h"
#include "core/wire/Message.h"
#include "core/wire/tests/ScriptSample.h"

#include <gtest/gtest.h>

#include <cstring>

namespace qov::driver {
namespace {

using comm::Command;
using peer::Bytes;
using peer::ScannerModel;

// Fixed values, so that the probe the scanner decodes can be compared field by field with the one
// that was sent.
Probe uploadProbe() {
    Probe p;
    p.geometry = {probe::Type::curved, 192, 270.0, 60.0, 0.5};
    p.capabilities = {192, 64, 64, 2, 60.0, 40.0, HardwareVersion::v1};
    p.stackinfo = {6.0, 40.0, 3.5, 1.5, 5.0, true};
    return p;
}

// One complete set of arguments that the upload accepts. The pointers are to const objects, so a
// test makes a variant by replacing a pointer, and a null pointer stands for an input that was
// never loaded.
struct Inputs {
    std::shared_ptr<const sequence::Script> script =
        std::make_shared<const sequence::Script>(comm::testing::sampleScript(2, 8));
    std::shared_ptr<const sequence::Sequences> sequences =
        std::make_shared<const sequence::Sequences>(comm::testing::sampleSequences(2, 4));
    std::shared_ptr<const Probe> probe = std::make_shared<const Probe>(uploadProbe());
    std::shared_ptr<const UserControlsCalc> userControls =
        std::make_shared<const UserControlsCalc>(comm::testing::sampleUserControls());
    std::shared_ptr<const parameter::Map> parameters =
        std::make_shared<const parameter::Map>(parameter::Map{{"depth", "12"}, {"gain", "40"}});
};

class ScriptUpload : public ::testing::Test {
protected:
    void SetUp() override { scanner.connect(); }

    // Turns the asynchronous request into a blocking call. The completion holds a reference to the
    // local promise, so it has to run before this function returns.
    boost::optional<Error> send(const Inputs& in) {
        std::promise<boost::optional<Error>> done;
        requests::sendScripts(*scanner.engine, in.script, in.sequences, in.probe, in.userControls,
                              in.parameters,
                              [&](const boost::optional<Error>& e) { done.set_value(e); });
        return test::await(done.get_future());
    }

    test::LoopbackScanner scanner;
};

TEST_F(ScriptUpload, PayloadsTravelInTheScannerOrder) {
    Inputs in;
    // Default user controls encode to no bytes at all. Their sub-packet must still be sent, as an
    // empty one, or the sections behind it would move up one place.
    in.userControls = std::make_shared<const UserControlsCalc>();
    const auto error = send(in);
    ASSERT_FALSE(error) << error->message;

    // The scanner model's decoded copy shows that each section can be read back; the raw payloads
    // compared further down show the order they travelled in.
    const auto upload = scanner.model.lastUpload();
    ASSERT_TRUE(upload);
    EXPECT_EQ(upload->probe, *in.probe);
    EXPECT_EQ(upload->userControls, UserControlsCalc());
    EXPECT_EQ(upload->script, *in.script);
    EXPECT_EQ(upload->sequences, *in.sequences);
    EXPECT_EQ(upload->parameters, *in.parameters);

    const auto sent = scanner.received(Command::setScript);
    ASSERT_EQ(sent.size(), 1u);
    const auto& payloads = sent[0].payloads;
    ASSERT_EQ(payloads.size(), 5u);
    EXPECT_EQ(payloads[0], comm::toBytes(*in.probe));
    EXPECT_TRUE(payloads[1].empty());
    EXPECT_EQ(payloads[2], comm::toBytes(*in.script));
    EXPECT_EQ(payloads[3], comm::toBytes(*in.sequences));
    EXPECT_EQ(payloads[4], comm::toBytes(*in.parameters));

    // The length field counts six size words and the sub-packets.
    std::uint32_t total = 0;
    // The total is the first four bytes of the raw packet, copied out because the buffer gives no
    // alignment guarantee for a 32-bit read.
    std::memcpy(&total, sent[0].raw.data(), 4);
    std::size_t sizes = 0;
    for (const Bytes& payload : payloads) {
        sizes += payload.size();
    }
    const Bytes message = comm::toBytes(sent[0].message);
    // One size word for the message and five for the payloads make 6 * 4 = 24 bytes. The empty
    // user controls add 0 to the sum but still have their size word, and the total does not count
    // itself.
    EXPECT_EQ(total, sizes + message.size() + 24);
}

TEST_F(ScriptUpload, TheScannersAnswerDecides) {
    const Inputs in;
    // An answer that holds no error is success. The cases after it go from an error without text,
    // to one with text, to bytes that are no answer at all.
    scanner.model.answer(Command::setScript, {comm::toBytes(comm::MaybeError{})});
    EXPECT_FALSE(send(in));

    // The presence of the error decides, not its text: an empty string still makes the upload
    // fail, with an empty message.
    scanner.model.answer(Command::setScript, {comm::toBytes(comm::MaybeError{std::string()})});
    auto error = send(in);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, ErrorType::failed);
    EXPECT_EQ(error->message, "");

    scanner.model.answer(Command::setScript,
                         {comm::toBytes(comm::MaybeError{std::string("bad script")})});
    error = send(in);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, ErrorType::failed);
    EXPECT_EQ(error->message, "bad script");

    // Three bytes do not decode as the expected type, so the result is an exception raised on this
    // side and not a failure reported by the scanner.
    scanner.model.answer(Command::setScript, {Bytes{1, 2, 3}});
    error = send(in);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, ErrorType::exception);
    // Each upload takes a new request id, so the id expected in the text is read from the latest
    // request, here the fourth upload of this test.
    const std::int32_t id = scanner.received(Command::setScript).back().message.id;
    EXPECT_EQ(error->message, "Invalid message response for command set script (" +
                                  std::to_string(id) +
                                  "); could not parse: Could not interpret 3 bytes as a "
                                  "comm_MaybeError");
}

TEST_F(ScriptUpload, BadInputsSendNothing) {
    // A case spoils a complete set of inputs, so the error can only come from what `change` did.
    // `message` is the whole text expected.
    struct Case {
        const char* what;
        std::function<void(Inputs&)> change;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"all absent",
         [](Inputs& in) {
             // With everything absent, the script is the input reported, which fixes it as the
             // first one checked.
             in.script = nullptr;
             in.sequences = nullptr;
             in.probe = nullptr;
             in.userControls = nullptr;
             in.parameters = nullptr;
         },
         "No script loaded"},
        {"sequences", [](Inputs& in) { in.sequences = nullptr; }, "No sequences loaded"},
        {"probe before user gain",
         [](Inputs& in) {
             // Two inputs are missing at once; the answer must name the probe, since it is checked
             // before the user gain.
             in.probe = nullptr;
             in.userControls = nullptr;
         },
         "No probe loaded"},
        {"user gain", [](Inputs& in) { in.userControls = nullptr; }, "No user gain loaded"},
        {"parameters", [](Inputs& in) { in.parameters = nullptr; }, "No parameters loaded"},
        {"front end without names",
         [](Inputs& in) {
             // The script sits behind a pointer to const, so a copy is edited and a new pointer
             // put in its place. A default front end carries the value -1 that the expected
             // message quotes.
             sequence::Script script = *in.script;
             script.afe = sequence::AfeInfo();
             in.script = std::make_shared<const sequence::Script>(script);
         },
         "Unrecognized VcaPower: -1"},
    };
    for (const Case& c : cases) {
        Inputs in;
        c.change(in);
        const auto error = send(in);
        ASSERT_TRUE(error) << c.what;
        EXPECT_EQ(error->code, ErrorType::exception) << c.what;
        EXPECT_EQ(error->message, c.message) << c.what;
    }
    // Checked once after the loop: none of the refused uploads may have reached the scanner, not
    // even in part.
    EXPECT_TRUE(scanner.received(Command::setScript).empty());

    // The connection is still usable afterwards.
    EXPECT_FALSE(send(Inputs()));
}

TEST_F(ScriptUpload, SectionsSentAlone) {
    const sequence::Script script = comm::testing::sampleScript(1);
    // Gives `issue` a completion and waits for its answer. The parameter is generic because each
    // call passes its own lambda type.
    const auto sendOne = [&](auto issue) {
        std::promise<boost::optional<Error>> done;
        issue([&](const boost::optional<Error>& e) { done.set_value(e); });
        return test::await(done.get_future());
    };
    EXPECT_FALSE(
        sendOne([&](auto d) { requests::setVcaParameters(*scanner.engine, script.afe, d); }));
    EXPECT_FALSE(sendOne([&](auto d) {
        // A power supply section of zeros encodes to an empty payload, and the request must still
        // carry it as its single sub-packet.
        requests::setPowerSupply(*scanner.engine,
                                 sequence::PowerSupplyInfo{0, 0, 0, 0, 0, 0, false}, d);
    }));
    EXPECT_FALSE(sendOne([&](auto d) {
        requests::setInertialModule(*scanner.engine, script.inertial,
                                    inertial::Actions::configureImu, d);
    }));
    const auto afe = scanner.received(Command::setVcaParameters);
    ASSERT_EQ(afe.size(), 1u);
    EXPECT_EQ(afe[0].payloads, (std::vector<Bytes>{comm::toBytes(script.afe)}));
    const auto power = scanner.received(Command::setPowerSupplyParameters);
    ASSERT_EQ(power.size(), 1u);
    EXPECT_EQ(power[0].payloads, (std::vector<Bytes>{Bytes()}));
    const auto imu = scanner.received(Command::setInertialModuleParameters);
    ASSERT_EQ(imu.size(), 1u);
    // Two sub-packets in a fixed order: the inertial section first, then the action to perform
    // with it.
    EXPECT_EQ(imu[0].payloads,
              (std::vector<Bytes>{comm::toBytes(script.inertial),
                                  comm::toBytes(inertial::Actions::configureImu)}));

    // A section sent by itself goes through the same name check as the full upload and is refused
    // with the same text.
    sequence::Script unnamed = script;
    unnamed.afe = sequence::AfeInfo();
    const auto refused =
        sendOne([&](auto d) { requests::setVcaParameters(*scanner.engine, unnamed.afe, d); });
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->message, "Unrecognized VcaPower: -1");
}

} // namespace
} // namespace qov::driver
