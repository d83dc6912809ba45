// Writes one valid message per fuzzed decoder into <dir>/<name>/seed, so that the fuzzers
// start from the shape of real messages.

#include "core/image/FrameTag.h"
#include "core/log/Entry.h"
#include "core/parameter/UserControlsCalc.h"
#include "core/sequence/Script.h"
#include "core/sequence/Sequences.h"
#include "core/wire/Calibration.h"
#include "core/wire/Convert.h"
#include "core/wire/Events.h"
#include "core/wire/MaybeProbe.h"
#include "core/wire/Message.h"
#include "core/wire/Playback.h"
#include "core/wire/RawData.h"
#include "core/wire/Status.h"
#include "core/wire/StreamList.h"
#include "core/wire/Test.h"
#include "core/wire/tests/ScriptSample.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

using namespace qov;

// The name becomes a folder under the root, not a file name, so each decoder gets its own corpus
// folder and two calls with the same name would leave only the later seed.
void write(const std::filesystem::path& root, const std::string& name,
           const std::vector<std::uint8_t>& bytes) {
    // This has to come before the stream is opened, because ofstream creates files but not
    // folders. Folders that already exist are accepted, so the tool can be run again over an old
    // corpus.
    std::filesystem::create_directories(root / name);
    // Binary mode keeps a byte of value 10 from being expanded on platforms that translate line
    // ends. Opening also empties an older seed, so no stale tail remains.
    std::ofstream out(root / name / "seed", std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// Used both for the bare probe seed and for the one wrapped in MaybeProbe, so those two seeds
// differ only by the wrapper's encoding.
Probe sampleProbe() {
    Probe p;
    p.geometry = {probe::Type::curved, 128, 300.0, 40.0, 0.5};
    p.capabilities = {128, 64, 64, 2, 60.0, 40.0, driver::HardwareVersion::v2};
    p.stackinfo = {6.0, 40.0, 3.5, 2.0, 5.0, false};
    p.adapter = probe::Adapter{probe::AdapterType::linear, 1.0, 30.0};
    p.defaults = probe::Defaults{12.0, 2.5, 10.0, 20.0};
    return p;
}

// Serves as the image_info seed and as both images of the one stream in the stream_list seed, so
// an edit here changes two seeds.
ImageInfo imageInfo() {
    ImageInfo info;
    // The line entries and the region below fit this size when counted from zero: 64 gives a last
    // index of 63, and 256 gives 255.
    info.size = {256, 64, 1};
    info.type = DataType::colorPreScan;
    info.compression = CompressionType::none;
    info.samplingRate = 20;
    info.lines = {{0, 0, -30}, {63, 63, 30}};
    info.color = ColorInfo{CfiType::velocity, 4, 5};
    info.spectral = SpectralInfo{100, 500, sequence::DuplexMode::duplex};
    info.audio = AudioInfo{2, 16, 44100};
    info.pwDoppler = PWDopplerInfo{4, 64, 60};
    info.map = MapSettings{"tdi/4.png", true, 0.5, 5};
    info.compound = CompoundSettings{};
    info.roi = prescan::ROI{0, 63, 0, 255};
    info.scanConvert = ScanConvert{100, -5000, 0};
    info.needle = NeedleGeometry{1, 18.0, NeedleSize{1, 2, 3, 4.0}};
    info.biopsy = BiopsyGeometry{1, 2, 3, 45};
    return info;
}

FrameTag frameTag() {
    // These values are matched to members by position, so reordering members of FrameTag can
    // change their meaning and still compile. The members set by name further down don't depend on
    // the order.
    FrameTag tag{1, 2, 3, {{10, 20}, {20, 40}}, 2, 2, {1, 2, 3, 4}};
    InertialData sample;
    sample.timestamp = 5;
    sample.roll = 1;
    sample.orientation = Quaternion{1, 0, 0, 0};
    sample.stationary = true;
    // The list takes a copy, so the sample must be complete before this line.
    tag.inertial = {sample};
    tag.audio = {1, -1, 2, -2};
    tag.heartRate = 60;
    tag.needle = NeedlePos{{1, 2}, {3, 4}};
    tag.match = comm::TagMatch{1, 2};
    tag.elements = test::Elements{{1.5}, {7}, true};
    return tag;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: fuzz_wire_seeds <corpus root>\n";
        return 2;
    }
    const std::filesystem::path root(argv[1]);
    using comm::toBytes;
    // The bytes come from the program's own encoder, so after a change to a message's layout the
    // seeds match it only once this tool has run again.
    write(root, "message", toBytes(comm::Message{comm::Command::newProbeInfo, 3}));
    write(root, "header", toBytes(comm::hdr{driver::Block::logData, 16, 300, true}));
    write(root, "maybe_error", toBytes(comm::MaybeError{std::string("rejected")}));
    StatusInfo status;
    status.frameRate = 20;
    status.hardwareVersion = driver::HardwareVersion::v1;
    // One entry has its flag clear and the other has it set, so both values occur in the seed.
    status.thermistors = {{"board", {40.0, false}}, {"lens", {30.0, true}}};
    status.namedReadingsA = {{"a", 1.0}};
    status.namedReadingsB = {{"b", 2.0}};
    write(root, "status", toBytes(status));
    write(root, "freeze", toBytes(FreezeInfo{driver::FreezeType::button, true}));
    write(root, "button", toBytes(ButtonInfo{Button::up, 1}));
    write(root, "shutdown", toBytes(ShutdownInfo{driver::ShutdownType::batteryLow, 10}));
    write(root, "playback", toBytes(cine::Playback{true, std::uint64_t(1), std::uint64_t(2)}));
    write(root, "raw_data_response", toBytes(RawDataResponseInfo{true, 1, 100, "raw.lzo"}));
    write(root, "test_result", toBytes(test::Result{test::Type::wifi, test::Status::passed, "ok"}));
    write(root, "log_entries",
          toBytes(log::Entries{{{1, log::Level::warn, "a.cpp", 3, "f", "text"}}}));
    write(root, "calibration",
          toBytes(inertial::CalibrationInfo{inertial::CalibrationResult::inProgress,
                                            {inertial::CalibrationType::motionCalibration},
                                            {1, 2},
                                            0.5}));
    write(root, "probe", toBytes(sampleProbe()));
    write(root, "maybe_probe", toBytes(comm::MaybeProbe{sampleProbe()}));
    write(root, "image_info", toBytes(imageInfo()));
    write(root, "stream_list",
          toBytes(StreamList{{StreamInfo{imageInfo(), imageInfo(), "B", "", 0}}}));
    write(root, "frame_tag", toBytes(frameTag()));
    // This sample and the next two are built by the wire tests' helper header, so editing them
    // there changes these seeds as well.
    write(root, "script", toBytes(comm::testing::sampleScript(1, 2)));
    write(root, "sequences", toBytes(comm::testing::sampleSequences(1, 2)));
    write(root, "user_controls", toBytes(comm::testing::sampleUserControls()));
    write(root, "sw_check", toBytes(comm::SwCheckResp::matches));
    write(root, "sw_update", toBytes(comm::SwUpdateResp::probeAlreadyHasLatest));
    write(root, "user_function", toBytes(driver::UserFunction::freeze));
    return 0;
}
