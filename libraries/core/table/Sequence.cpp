/*
 * Lays out the event table of all enabled imaging configurations, one fixed-size record per event,
 * and returns a description of each sequence's image. A first pass checks the sequences and counts
 * their events, because the table size and the wrap of the last event to the first both need the
 * total. The second pass resolves each event's names, computes its apertures and writes its
 * sections; an event that repeats an earlier placement is copied and restamped instead. The
 * running index k ties the passes together: it selects the record, is stored in it and moves on
 * only in account.
 */
#include "core/table/Sequence.h"

#include "core/log/Log.h"
#include "core/meta/Errors.h"
#include "core/probe/Probe.h"
#include "core/sequence/Timing.h"
#include "core/table/EventIterator.h"
#include "core/table/EventLayout.h"
#include "core/table/Packing.h"
#include "core/table/Pulses.h"
#include "core/table/Rounding.h"
#include "core/table/Routing.h"
#include "core/table/TGCBase.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <tuple>
#include <utility>
#include <vector>

namespace qov::table {

namespace {

constexpr std::size_t manyEvents = 4096;
constexpr std::uint64_t maxTableBytes = 0xFFFFFFFFu;

// What one beamformer uses for the event being computed. The mapping points into that event's
// local copy, so an entry must be refilled for each computed event and not read after it.
struct Beamformer {
    const sequence::RxMapping* mapping = nullptr;
    const sequence::ReceiveInfo* receive = nullptr;
    int apod = 0;
    int dtgc = 0;
    bool own = false;
};

// Returns a pointer into the map, or null when the key is missing, which lets each caller throw
// with the name of the sequence that made the reference.
template <typename Map>
const typename Map::mapped_type* findIn(const Map& map, const std::string& key) {
    const auto it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
}

std::uint16_t lateralGainCode(const std::vector<sequence::LateralGainInfo>& curve, double angle) {
    const double gain = std::clamp(curveValue(curve, angle), -80.0, 60.0);
    // Decibels become a linear gain with 256 as unity: 0 dB gives 256 and 6 dB gives 511. Gains
    // above about 48.2 dB saturate at 65535, although the clamp lets 60 dB through, and -80 dB
    // rounds to 0.
    return roundClamped<std::uint16_t>(std::pow(10.0, gain / 20.0) * 256.0, 0, 65535);
}

void checkFixedFocus(const std::map<std::string, sequence::ReceiveInfo>& receiveMap) {
    // Covers the whole map, so an incomplete receive is refused even if no enabled sequence uses
    // it.
    for (const auto& [name, receive] : receiveMap) {
        if (receive.ftype == sequence::FocusType::fixed &&
            (!receive.fixedFocusDepth || !receive.focusSwitchDepth)) {
            throw makeRuntimeError("Receive '", name,
                                   "' specifies fixed focusing but does not specify both the "
                                   "'fixed focus depth' and the 'focusSwitchDepth'");
        }
    }
}

/// Word 11 of a beamformer holds decim - 1 in 6 bits and the decimation filter in 8: a value
/// past its field would spill into the IQ flag or the decimation.
constexpr std::uint32_t maxDecimation = 64;
constexpr std::uint32_t maxDecimationFilter = 255;

void checkBeamformerFields(const std::string& name, const sequence::SequenceInfo& seq) {
    if (seq.decim < 1 || seq.decim > maxDecimation) {
        throw makeRuntimeError("Sequence '", name, "' has a decimation of ", seq.decim,
                               ", which does not fit the beamformer's field (1 to ", maxDecimation,
                               ")");
    }
    for (std::size_t i = 0; i < seq.events.size(); ++i) {
        if (seq.events[i].decimLPFID > maxDecimationFilter) {
            throw makeRuntimeError(
                "Sequence '", name, "', event ", i, " has a decimation filter identifier of ",
                seq.events[i].decimLPFID, ", which does not fit the beamformer's field (0 to ",
                maxDecimationFilter, ")");
        }
    }
}

/// The first element of an aperture of `channels` centred on `element`, held in int range.
int apertureStart(std::int64_t element, std::int32_t offset, int channels) {
    // The sum is made in 64 bits, so extreme elements and offsets clamp instead of overflowing.
    // Element 100 with 64 channels and no offset starts at 68 and covers 68 to 131.
    return static_cast<int>(std::clamp<std::int64_t>(element + offset - channels / 2,
                                                     std::numeric_limits<std::int32_t>::min(),
                                                     std::numeric_limits<std::int32_t>::max()));
}

/// Channel sets by text: events name a handful of sets many times over.
class ChannelSets {
public:
    explicit ChannelSets(int count) : count_(count) {}

    // The returned reference outlives later calls, since inserting into a std::map does not move
    // its existing entries. A text that fails to parse throws before anything is stored.
    const ChannelSet& operator()(const std::string& text) {
        auto it = sets_.find(text);
        if (it == sets_.end()) {
            it = sets_.emplace(text, parseChannelSet(text, count_)).first;
        }
        return it->second;
    }

private:
    int count_;
    std::map<std::string, ChannelSet> sets_;
};

// Keeps the bit pattern of a negative value: -1 becomes 0xFFFFFFFF.
std::uint32_t word(std::int32_t value) {
    return static_cast<std::uint32_t>(value);
}

// Map keys compare these bits instead of the doubles, so that NaN cannot break the ordering.
// Values that differ in the last bit, or 0.0 and -0.0, count as different, which costs a
// recomputation but cannot mix up records.
std::uint64_t bitsOf(double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

/// A stored event at one placement: replayed there, it gives the same record.
using Placement = std::tuple<std::size_t, std::uint64_t, std::uint64_t>;

/// A transmit at one element fraction and angle.
using DelayKey = std::tuple<const sequence::TransmitInfo*, std::uint64_t, std::uint64_t>;

/// Where a placement was first written, and what its record does not show.
struct FirstWrite {
    std::size_t record = 0;
    std::int32_t duration = 0;
};

} // namespace

std::map<std::string, SequenceOutput>
Sequence::build(const sequence::ImagingSection& imaging,
                const std::map<std::string, sequence::SequenceInfo>& sequenceMap,
                const std::map<std::string, sequence::TransmitInfo>& transmitMap,
                const std::map<std::string, sequence::ReceiveInfo>& receiveMap,
                const sequence::LateralGainSection& lgcMap,
                const sequence::TgcMaxSection& tgcMaxMap, const CurveIndices& apodizationCurves,
                double setupSpeedOfSound, const CurveIndices& tgcCurves,
                const CurveIndices& dtgcCurves, const Probe& probe) {
    checkFixedFocus(receiveMap);
    const auto& caps = probe.capabilities;
    const EventLayout layout = eventLayout(caps);

    // Holds pointers into the caller's containers, in configuration order. A sequence named by two
    // enabled configurations appears twice and gets two runs of records.
    std::vector<std::pair<const std::string*, const sequence::SequenceInfo*>> walk;
    std::size_t total = 0;
    for (const auto& config : imaging) {
        if (!config.enabled) {
            continue;
        }
        const auto* seq = findIn(sequenceMap, config.seq);
        if (!seq) {
            throw makeRuntimeError("Imaging configuration references missing sequence '",
                                   config.seq, "'");
        }
        checkRepeats(config.seq, *seq);
        checkBeamformerFields(config.seq, *seq);
        walk.emplace_back(&config.seq, seq);
        total += eventCount(*seq);
    }
    // Event indices and the memory's byte offsets are 32-bit: a table past them cannot be
    // addressed, and refusing it here keeps a runaway repeat from exhausting memory.
    const auto recordWords = static_cast<std::size_t>(layout.recordWords);
    // Dividing the limit avoids overflow in total * recordWords. If a record had 256 words,
    // 4194303 events would be the most accepted.
    if (total > maxTableBytes / 4 / recordWords) {
        throw makeRuntimeError("Cannot sequence ", total, " events: the table would exceed the ",
                               maxTableBytes, " bytes of the sequence memory");
    }
    if (total > manyEvents) {
        QOV_LOG(warn) << "Hey, there's a lot of events you're sequencing here: " << total;
    }

    // The zeroing matters because the multiplexer bits are ORed into the records. The table keeps
    // its size from here on, so record pointers stay valid throughout the second pass.
    contents_.assign(total * recordWords, 0u);
    std::map<std::string, SequenceOutput> result;
    const ElementMap elements = elementMap(probe);
    const std::uint16_t defaultTgcMax = tgcMaxCode(caps.hardware, 40.0);
    const int txChannels = caps.txChannels;
    const int rxChannels = caps.rxChannels;
    const int beamformers = caps.nbeamformers;
    // The receive to transmit clock ratio in units of 1/512, cut off and not rounded: 40 MHz
    // against 160 MHz gives 128. Truncating first leaves the clamp nothing to round up.
    const std::uint32_t clockRatio = roundClamped<std::uint32_t>(
        std::trunc(caps.rxClockFreq * 512.0 / caps.txClockFreq), 0, 0xFFFFFFFFu);

    ChannelSets txSets(txChannels);
    ChannelSets rxSets(rxChannels);
    std::vector<Beamformer> formers(static_cast<std::size_t>(beamformers));
    // Lines one or more whole elements apart share their transmit's delays.
    std::map<DelayKey, TransmitDelays> profiles;
    TransmitDelays placed;
    std::size_t k = 0;
    for (const auto& [namePointer, seqPointer] : walk) {
        const std::string& name = *namePointer;
        const sequence::SequenceInfo& seq = *seqPointer;
        // A sequence walked twice reuses its entry, so the result describes its last walk while
        // the table holds both.
        SequenceOutput& out = result[name];
        out.lineDurationTotal = 0;
        out.start = seq.start;
        out.end = seq.end;

        static const std::vector<sequence::LateralGainInfo> noLgc;
        static const std::vector<sequence::TgcMaxInfo> noTgcMax;
        const std::vector<sequence::LateralGainInfo>* lgc = &noLgc;
        const std::vector<sequence::TgcMaxInfo>* tgcMax = &noTgcMax;
        if (seq.lgc) {
            lgc = findIn(lgcMap, *seq.lgc);
            if (!lgc) {
                throw makeRuntimeError("Sequence '", name, "' references missing lgc '", *seq.lgc,
                                       "'");
            }
        }
        if (seq.tgcmax) {
            tgcMax = findIn(tgcMaxMap, *seq.tgcmax);
            if (!tgcMax) {
                throw makeRuntimeError("Sequence '", name, "' references missing tgc max '",
                                       *seq.tgcmax, "'");
            }
        }

        out.duplex = seq.duplex;
        out.vibro = seq.vibro;
        out.prf = seq.prf;
        const bool rf = seq.output == sequence::OutputType::rf;
        out.info.type = rf ? DataType::rf : DataType::iq;
        out.info.compression = CompressionType::none;
        out.info.vsound = seq.vsound;

        // Depends on the sequence alone, so its events share one sample count, receive delay and
        // shortest possible duration.
        const sequence::ReceiveWindow window =
            sequence::receiveWindow(probe, seq.decim, seq.start, seq.end, setupSpeedOfSound);
        out.info.samplingRate = window.fs;
        out.info.delaySamples = window.start;
        // A sequence walked again starts its description afresh, lines included.
        out.info.size = {};
        out.info.lines.clear();
        out.info.lines.reserve(eventCount(seq) * formers.size());
        const std::int32_t minimum = sequence::windowDuration(window);
        // A target of 0 means none was given; the line then takes the minimum.
        const std::int32_t target = seq.targetLineDuration != 0 ? seq.targetLineDuration : minimum;

        // The words that differ between replays of one placement: its index, its successor
        // and whether it opens the sequence.
        const int rxWords = layout.sections.at(EventConfigSection::rx).offset + 2;
        const int timerWords = layout.sections.at(EventConfigSection::eventTimer).offset + 2;
        // Uses k by reference, so it must run before account advances it. The opening flag needs
        // rewriting because a copy of the first event would otherwise carry it along: a
        // synchronised opening event has 2 + 4 = 6, its synchronised replay just 4. The successor
        // of the last event in the table wraps to 0.
        const auto stamp = [&](std::uint32_t* record, const sequence::EventInfo& event, int j) {
            record[rxWords + 2] = static_cast<std::uint32_t>(k);
            record[timerWords + 3] = (j == 0 ? 2u : 0u) | (event.sync ? 4u : 0u) |
                                     (event.cw ? 8u : 0u) | (event.sldma ? 16u : 0u);
            record[layout.nextEventWord] = static_cast<std::uint32_t>((k + 1) % total);
        };
        // Position and angle are passed in because a replay's stored event does not carry its
        // placement. Blank events add no lines but still take up time and a record. Beamformers
        // without a mapping of their own repeat the first one, matching how formers is filled.
        const auto account = [&](const sequence::EventInfo& event, double el, double angle,
                                 std::int32_t duration) {
            if (!event.blank) {
                out.info.size.samplesPerLine = word(window.count);
                out.info.size.numberOfLines += static_cast<std::uint32_t>(beamformers);
                out.info.size.sampleSize = rf ? 2u : 1u;
                for (std::size_t b = 0; b < formers.size(); ++b) {
                    const sequence::RxMapping& mapping = event.rx[b < event.rx.size() ? b : 0];
                    out.info.lines.push_back(
                        {el + mapping.elOffset, el, angle + mapping.angleOffset});
                }
            }
            out.lineDurationTotal += duration;
            ++k;
        };
        // Repeats replay the same few stored events many times over: a placement already
        // written is copied rather than computed again.
        std::map<Placement, FirstWrite> written;

        int j = 0;
        for (auto it = EventIterator::begin(seq); it != EventIterator::end(seq); ++it, ++j) {
            const auto [el, angle] = it.placement();
            const Placement placement{it.storedIndex(), bitsOf(el), bitsOf(angle)};
            const auto again = written.find(placement);
            if (again != written.end()) {
                // The source record comes earlier in the table, so the two ranges do not overlap.
                // Copy, stamp and account must stay in this order: the copy brings the old index
                // along, and account changes k.
                std::uint32_t* record = contents_.data() + k * recordWords;
                const std::uint32_t* first = contents_.data() + again->second.record * recordWords;
                std::copy(first, first + recordWords, record);
                stamp(record, it.stored(), j);
                account(it.stored(), el, angle, again->second.duration);
                continue;
            }
            // A copy with its placement applied. The beamformer mappings set below point into it,
            // so it has to live to the end of this pass of the loop.
            const sequence::EventInfo event = *it;
            const auto* transmit = findIn(transmitMap, event.tx);
            if (!transmit) {
                throw makeRuntimeError("Sequence '", name, "' references missing transmit '",
                                       event.tx, "'");
            }
            if (transmit->shape.size() > 32) {
                throw makeRuntimeError("Transmit '", event.tx,
                                       "' uses a pulse train which is more than 32 pulses: "
                                       "(length = ",
                                       transmit->shape.size(), ")");
            }
            const auto* tgcIndex = findIn(tgcCurves, event.tgc);
            if (!tgcIndex) {
                throw makeRuntimeError("Sequence '", name, "' references missing tgc '", event.tgc,
                                       "'");
            }
            if (event.rx.empty()) {
                throw makeRuntimeError("Sequence '", name, "' has no receive mappings");
            }
            if (event.rx.size() > static_cast<std::size_t>(beamformers)) {
                throw makeRuntimeError("Sequence '", name, "' has more receive mappings (",
                                       event.rx.size(), ") than beamformers (", beamformers, ")");
            }
            for (std::size_t b = 0; b < formers.size(); ++b) {
                Beamformer& former = formers[b];
                // Surplus beamformers still need valid settings and borrow those of the first
                // mapping; the flag tells writeBeamformer which ones do.
                former.own = b < event.rx.size();
                former.mapping = &event.rx[former.own ? b : 0];
                const std::string& rxName = former.mapping->rx;
                former.receive = findIn(receiveMap, rxName);
                if (!former.receive) {
                    throw makeRuntimeError("Sequence '", name, "' references missing receive '",
                                           rxName, "'");
                }
                const auto* apod = findIn(apodizationCurves, former.receive->apod);
                if (!apod) {
                    throw makeRuntimeError("Sequence '", name, "', receive '", rxName,
                                           "' references missing apodization curve '",
                                           former.receive->apod, "'");
                }
                const auto* dtgc = findIn(dtgcCurves, former.receive->dtgc);
                if (!dtgc) {
                    throw makeRuntimeError("Sequence '", name, "', receive '", rxName,
                                           "' references missing dtgc curve '",
                                           former.receive->dtgc, "'");
                }
                former.apod = *apod;
                former.dtgc = *dtgc;
            }
            // The first event speaks for the whole sequence here. It is reached for each walk
            // because nothing has been written yet that it could be copied from. Sasb::build later
            // falls back on these frequencies and the filter depth.
            if (j == 0) {
                const sequence::ReceiveInfo& first = *formers.front().receive;
                out.txFrequency = transmit->freq;
                out.shallowFreq = first.shallowfreq;
                out.deepFreq = first.deepfreq;
                out.filterDepth = first.filterdepth;
            }

            // The event's own duration wins over the sequence's target. Testing the result also
            // catches a target that is shorter than the receive window allows.
            const std::int32_t duration = event.lineDuration.value_or(target);
            if (duration < minimum) {
                throw makeRuntimeError(
                    "Cannot sequence event ", k, " because the event line duration ", duration,
                    " microsec is less than the minimum (", minimum, " microsec) for this depth");
            }

            // Flooring rounds towards lower elements on both sides of zero, so 10.7 gives 10 and
            // -0.5 gives -1. Huge positions saturate and NaN becomes 0.
            const auto element = std::int64_t{roundSaturated<std::int32_t>(std::floor(event.el))};
            const int txStart = apertureStart(element, event.txApertureOffset, txChannels);
            const int rxStart = apertureStart(element, event.rxApertureOffset, rxChannels);
            // The channel table and the multiplexer section are built from the same two starts; if
            // they differed, channels would be programmed for elements the switches do not
            // connect.
            const ApertureChannels aperture = apertureChannels(probe, elements, txStart, rxStart);
            const ChannelSet& txSet = txSets(transmit->channels);

            std::uint32_t* record = contents_.data() + k * recordWords;
            loadMultiplexing(writeSectionHeader(record, layout, EventConfigSection::mux), probe,
                             elements, txStart, rxStart);
            // Delays are passed as a callable, so they are computed only if packTransmit asks for
            // them. The reference it gets is to `placed`, which the next call overwrites.
            packTransmit(writeSectionHeader(record, layout, EventConfigSection::tx), *transmit,
                         probe, aperture.transmit, txSet, rxStart, [&]() -> const TransmitDelays& {
                             const double whole = std::floor(event.el);
                             // Element 12.25 splits into 12 and 0.25 and shares its profile with
                             // 13.25 at the same angle. The speed of sound and the probe are not
                             // in the key because they stay fixed during the build.
                             const double fraction = event.el - whole;
                             const DelayKey key{transmit, bitsOf(fraction), bitsOf(event.angle)};
                             auto profile = profiles.find(key);
                             if (profile == profiles.end()) {
                                 profile =
                                     profiles
                                         .emplace(key, delayProfile(*transmit, probe, fraction,
                                                                    event.angle, setupSpeedOfSound))
                                         .first;
                             }
                             // Copied so that the cached profile stays at element 0 for the next
                             // event that uses it.
                             placed.delays = profile->second.delays;
                             placeDelays(placed, whole);
                             return placed;
                         });
            writeSectionHeader(record, layout, EventConfigSection::tgc).words[0] = word(*tgcIndex);

            const SectionData mbf = writeSectionHeader(record, layout, EventConfigSection::mbf);
            for (std::size_t b = 0; b < formers.size(); ++b) {
                const Beamformer& former = formers[b];
                // The same sums as in account, so the gains and geometry written here belong to
                // the line reported there.
                const LineInfo line{event.el + former.mapping->elOffset, event.el,
                                    event.angle + former.mapping->angleOffset};
                const BeamformGeometry geometry = beamformGeometry(
                    *former.receive, probe, line.rxElement, line.angle, setupSpeedOfSound);
                const ChannelSet& rxSet = rxSets(former.receive->channels);
                // Without a maximum gain curve the code for 40.0 applies; with one, each
                // beamformer reads it at its own line's angle.
                const std::uint16_t maxCode =
                    tgcMax->empty() ? defaultTgcMax
                                    : tgcMaxCode(caps.hardware, curveValue(*tgcMax, line.angle));
                writeBeamformer(mbf, static_cast<int>(b), caps, geometry, former.apod, former.dtgc,
                                aperture.receive, rxSet, rf, seq.decim, event.decimLPFID,
                                lateralGainCode(*lgc, line.angle), maxCode, former.own);
            }

            const SectionData rx = writeSectionHeader(record, layout, EventConfigSection::rx);
            // A blank event records no samples but keeps its receive delay and timing.
            rx.words[0] = event.blank ? 0u : word(window.count);
            rx.words[1] = window.delay;
            rx.words[2] = static_cast<std::uint32_t>(k);
            rx.words[3] = clockRatio;

            const SectionData timer =
                writeSectionHeader(record, layout, EventConfigSection::eventTimer);
            // Microseconds times MHz give receive clock ticks. The three spans of 10, duration -
            // 30 and 20 microseconds add up to the line duration: at 40 MHz and 200 microseconds
            // they are 400, 6800 and 800 ticks.
            timer.words[0] = word(roundSaturated<std::int32_t>(caps.rxClockFreq * 10.0));
            timer.words[1] = word(roundSaturated<std::int32_t>(caps.rxClockFreq * (duration - 30)));
            timer.words[2] = word(roundSaturated<std::int32_t>(caps.rxClockFreq * 20.0));
            stamp(record, event, j);

            // Must come before account, while k still names this record.
            written.emplace(placement, FirstWrite{k, duration});
            account(event, event.el, event.angle, duration);
        }
        // Counts replays and blank events too, so it equals the number of records this walk wrote.
        out.eventCount = j;
    }
    return result;
}

} // namespace qov::table
