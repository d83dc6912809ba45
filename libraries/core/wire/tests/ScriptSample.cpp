/*
 * Builds large, repeatable sample values for the wire tests: a sequence script, a set of sequences
 * and the computed user controls. Callers choose the size through the counts, and the same
 * arguments give the same content. Values vary with the block or sequence index, so entries that
 * get mixed up are noticed. The sequences refer to settings by the key "b0", which is the key
 * sampleScript gives its first block.
 */
#include "core/wire/tests/ScriptSample.h"

#include <string>
#include <vector>

namespace qov::comm::testing {
namespace {

// Gives the enumerator with value 0, for fields where the particular choice does not matter to the
// sample.
template <class E>
E firstOf() {
    return static_cast<E>(0);
}

// Makes points 0.25 apart starting at -12.0, with the second value rising by scale per step. For
// scale 7.0 the point at i = 4 is {-11.0, 28.0}. A count of 0 gives an empty curve.
template <class Point>
std::vector<Point> curve(int points, double scale) {
    std::vector<Point> result;
    for (int i = 0; i < points; ++i) {
        result.push_back({-12.0 + 0.25 * i, scale * i});
    }
    return result;
}

} // namespace

// Fills the fixed parts once and then adds one entry per block to the keyed maps, so the size
// grows with blocks and, for the curves, with blocks times points. With blocks at 0 the maps and
// lists stay empty. Many structs are filled by position, so reordering their fields changes what
// the sample means or stops it compiling.
sequence::Script sampleScript(int blocks, int points) {
    using namespace sequence;
    Script s;
    s.version = 3;
    s.setup = {driver::Stimulus::pulse, 1540.0};
    s.afe = {firstOf<afe::VcaPower>(),
             firstOf<afe::PgaClamp>(),
             firstOf<afe::PgaGain>(),
             firstOf<afe::AcTerm>(),
             firstOf<afe::AcTermVal>(),
             firstOf<afe::LnaClamp>(),
             firstOf<afe::LnaGain>(),
             firstOf<afe::LnaHpf>(),
             firstOf<afe::Lpf>(),
             firstOf<afe::DigiHpf>(),
             true,
             false,
             true,
             false,
             true,
             false};
    s.power = {20.0, 20.0, 300, 300, 300, -1.5, true};
    s.network = {40000.0, 16384};
    for (int b = 0; b < blocks; ++b) {
        // The same key goes into each map, so the names listed in autoGainSel, sliderTgcSel and
        // imaging have matching entries.
        const std::string key = "b" + std::to_string(b);
        // Offsets a base by the block index and narrows it to 8 bits. The largest base used is 80,
        // so values wrap from b = 176 on, where 80 + 176 = 256 becomes 0.
        const auto u8 = [b](int base) { return static_cast<std::uint8_t>(base + b); };
        // The scales 7.0 and 6.0 keep tgc and dtgc apart, since both hold the same point type. The
        // first point is {-12.0, 0.0} in both, so it takes at least two points to see a
        // difference.
        s.tgc[key] = curve<TGCInfo>(points, 7.0);
        s.dtgc[key] = curve<TGCInfo>(points, 6.0);
        s.lgc[key] = curve<LateralGainInfo>(points, 1.0);
        s.tgcmax[key] = {{10.0, -45.0}, {20.0 + b, 45.0}};
        s.autoGainSel.push_back(key);
        s.sliderTgcSel.push_back(key);
        s.apod[key] = {firstOf<ApodizationType>(), 1.5 + b};
        s.lineformation[key] = {firstOf<IoType>(),        true, 2, 4, 1, u8(8), 100, true,
                                afe::PowerDownMode::full, 5};
        s.sasb[key] = {10.0, 40.0, 1540.0, 3.0, 2.0 + b, WindowType::blackman, true, false};
        s.envlog[key] = {60, 20, u8(4), 1, 50, 10, 10.0, 0.5, true};
        EnhanceInfo enhance;
        enhance.scalev = u8(30);
        enhance.contrast = static_cast<std::int16_t>(-20 - b);
        s.enhance[key] = enhance;
        s.edge[key] = {3, static_cast<std::uint16_t>(200 + b)};
        s.gamma[key] = {10, -10, 1.2, u8(50), true};
        s.scurve[key] = {0.1, 1.0 + b, 1.0};
        s.scale[key] = {100, u8(50), 2, 3};
        // Even blocks carry a type and odd blocks leave it empty, so two blocks are enough to
        // cover both states of the optional.
        s.persist[key] = {u8(40), b % 2 ? boost::optional<CfiType>() : CfiType::velocity};
        s.compress[key] = {u8(80)};
        // A default-constructed entry checks that defaults survive as well; the same is done for
        // several other maps below.
        s.autogain[key] = AutoGainInfo{};
        s.autocontact[key] = {100, 2000, 100, 50, 20, u8(30)};
        s.automotion[key] = {50, 10, u8(5), true};
        s.autohr[key] = AutoHeartRateInfo{};
        s.flash[key] = {u8(60), CfiType::velocity};
        s.cfilf[key] = {u8(8)};
        s.cfiwfac[key] = {8, 3, 100.0, 4000.0 + b, 14, true};
        CfiProcInfo proc;
        proc.output = CfiType::velocity;
        proc.variance = u8(50);
        s.cfiproc[key] = proc;
        s.pwwf[key] = {4, 100.0, 4000.0, u8(16), WindowType::hanning, false, 1.0, 1};
        s.pwfft[key] = {static_cast<std::uint16_t>(128 + b), 60, 10, WindowType::hamming};
        s.cfienhance[key] = EnhanceInfo{};
        NeedleInfo needle;
        needle.minStillTime = 100u + static_cast<unsigned>(b);
        needle.fadeBrightness = -5;
        s.needle[key] = needle;
        VibroProcInfo vibro;
        vibro.prf = 5.0;
        vibro.shakeFreq = 100.0 + b;
        vibro.numPulses = 10;
        s.vibro[key] = vibro;
        s.strain[key] = StrainProcInfo{};
        SpatialProcInfo spatial;
        spatial.filtertype = firstOf<SpatialFilterType>();
        spatial.datatype = firstOf<SpatialDataType>();
        s.spatialfilter[key] = spatial;
        RawDataInfo raw;
        raw.id = u8(1);
        raw.size = 64;
        raw.storeImu = true;
        raw.freq = 5.0;
        raw.focus = 0.0;
        s.rawdata[key] = raw;
        s.imagebuffer[key] = {16.0 + b};
        s.inject[key] = {u8(0), 65535};
        s.match[key] = {100, 90, u8(1)};
        s.elements[key] = ElementTestInfo{};
        s.noise[key] = {u8(3), 50};
        PluginInfo plugin;
        const std::string name = "speckle" + std::to_string(b);
        // string::copy stops at the size of the array and appends no terminating zero of its own.
        name.copy(plugin.name, sizeof(plugin.name));
        plugin.iotype = firstOf<IoType>();
        plugin.p1 = 1.0;
        plugin.p10 = -2.5;
        s.plugin[key] = plugin;
        s.stream[key] = {true, 100, u8(3)};
        // One step has its text and flag set, the other has both at empty and false, so the list
        // holds both forms.
        s.imageprocessing[key] = {{firstOf<ProcessType>(), key, true},
                                  {firstOf<ProcessType>(), "", false}};
        // The flag alternates, starting with true for block 0.
        s.imaging.push_back({key, key, b % 2 == 0});
    }
    s.inertial.enabled = true;
    s.inertial.rate = 20;
    return s;
}

/// `count` sequences of `events` events each, with transmit and receive settings.
sequence::Sequences sampleSequences(int count, int events) {
    using namespace sequence;
    Sequences s;
    // The first transmit entry has all its fields set, while the second mixes in an empty text and
    // a zero.
    s.tx["t"] = {"pulse", 30.0, 5.0, 2.0, "0-127", 64};
    s.tx["t2"] = {"", 20.0, 3.5, 1.5, "", 0};
    ReceiveInfo rx;
    rx.shallowfreq = 5.0;
    rx.deepfreq = 3.0;
    rx.filterdepth = 100.0;
    rx.fnumber = 1.5;
    rx.channels = "all";
    // The names "b0" resolve only against a script made with at least one block.
    rx.apod = "b0";
    rx.dtgc = "b0";
    rx.ftype = FocusType::dynamic;
    rx.fixedFocusDepth = 20.0;
    rx.dynSpeedCorrection = 0.5;
    s.rx["r"] = rx;
    for (int q = 0; q < count; ++q) {
        SequenceInfo seq;
        seq.start = 0.5;
        seq.end = 10.0 + q;
        seq.targetLineDuration = 100;
        for (int e = 0; e < events; ++e) {
            EventInfo event;
            event.el = e;
            // Sweeps from -15 to 14 degrees-like steps of one and then starts over: e = 0 gives
            // -15.0, e = 29 gives 14.0 and e = 30 gives -15.0 again.
            event.angle = (e % 30) - 15.0;
            event.rxApertureOffset = -4;
            event.tx = "t";
            // Both receive entries name "r", the one key put into s.rx above, and the event's
            // transmit "t" exists in s.tx.
            event.rx = {{0.5, 0.0, "r"}, {-0.5, 1.0, "r"}};
            event.tgc = "b0";
            event.decimLPFID = 2;
            // Events 0, 4, 8 and so on set their own line duration; the others keep the default,
            // so both forms occur once there are two events.
            if (e % 4 == 0) {
                event.lineDuration = 80;
            }
            // True for the first event of a sequence only.
            event.sync = e == 0;
            event.cw = false;
            seq.events.push_back(event);
        }
        seq.decim = 4;
        seq.output = OutputType::iq;
        // The second element is all zeros. A vector element cannot be left out the way a zero
        // field can, so it must still come back as an entry.
        seq.repeat = {{2, 3, 1.0, 0.5}, {0, 0, 0.0, 0.0}};
        DuplexOutput duplex;
        duplex.enabled = true;
        duplex.mode = DuplexMode::mono;
        duplex.prpMicrosec = 200;
        seq.duplex = duplex;
        seq.vibro = VibroOutput{true, 4, 2, 100};
        seq.lgc = "b0";
        seq.tgcmax = std::string();
        seq.prf = 4.0;
        s.seq["s" + std::to_string(q)] = seq;
    }
    return s;
}

// The six values are matched by position, so they depend on the field order of UserControlsCalc.
UserControlsCalc sampleUserControls() {
    return {-3.0, 1.5, 4.0, 8.0, 0.25, true};
}

} // namespace qov::comm::testing
