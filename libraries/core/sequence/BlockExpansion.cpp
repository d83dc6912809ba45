/*
 * Turns the compact blocks of a script into full sequences: a block names a frame, and the frame's
 * focus zones name the transmit and receive settings. expandBlocks looks these names up, converts
 * the texts to numbers and writes one event for each line and zone. Events refer to their settings
 * by a generated "frame.zone" name. A missing name or an unreadable number throws with the owner
 * in the message, and no partial result is returned.
 */
#include "core/sequence/BlockExpansion.h"

#include "core/units/Quantity.h"

#include <boost/optional/optional.hpp>

#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <string>

namespace qov::sequence {

namespace {

/// The text as a number in `unit` (a bare number is taken as given).
double number(const std::string& owner, const char* key, const std::string& text,
              boost::optional<UnitType> unit = boost::none) {
    const auto quantity = Quantity::parse(text);
    if (!quantity) {
        throw std::runtime_error(owner + ": '" + key + "' is not a number: '" + text + "'");
    }
    // For a focus depth "2 cm" is converted to mm, while a bare "20" is returned unchanged and so
    // means 20 mm.
    return quantity->unit ? quantity->valueIn(unit) : quantity->value;
}

template <class Map>
const typename Map::mapped_type& named(const Map& map, const std::string& name,
                                       const std::string& owner, const char* kind) {
    const auto found = map.find(name);
    if (found == map.end()) {
        throw std::runtime_error(owner + " names the missing " + kind + " '" + name + "'");
    }
    // The reference points into the map, so the blocks must outlive its use.
    return found->second;
}

TransmitInfo transmit(const std::string& owner, const TransmitBasic& basic,
                      const std::string& focusDepth) {
    TransmitInfo info;
    info.shape = basic.shape;
    info.focus = number(owner, "focusdepth", focusDepth, UnitType::mm);
    info.freq = number(owner, "freq", basic.freq, UnitType::MHz);
    info.fNumber = number(owner, "f-number", basic.fNumber);
    info.channels = basic.channels;
    // An empty text means 0 and is not parsed, as number() would throw on text that is no number.
    // The cast drops decimals: 12.7 gives 12.
    info.maxAperture =
        basic.maxAperture.empty()
            ? 0
            : static_cast<std::int32_t>(number(owner, "max-aperture", basic.maxAperture));
    return info;
}

ReceiveInfo receive(const std::string& owner, const ReceiveBasic& basic, const FocusInfo& zone) {
    ReceiveInfo info;
    info.shallowfreq = number(owner, "shallowfreq", basic.shallowfreq, UnitType::MHz);
    info.deepfreq = number(owner, "deepfreq", basic.deepfreq, UnitType::MHz);
    info.filterdepth = number(owner, "filterdepth", basic.filterdepth, UnitType::mm);
    info.fnumber = number(owner, "fnumber", basic.fnumber);
    info.channels = basic.channels;
    info.apod = basic.apod;
    // Only the first entry of the zone's list is used; a zone without one gets an empty name.
    info.dtgc = zone.dtgcs.empty() ? std::string() : zone.dtgcs.front();
    info.ftype = basic.ftype;
    // The optional depths are written only when given; otherwise ReceiveInfo keeps its own initial
    // value.
    if (basic.fixedFocusDepth) {
        info.fixedFocusDepth =
            number(owner, "fixedFocusDepth", *basic.fixedFocusDepth, UnitType::mm);
    }
    if (basic.focusSwitchDepth) {
        info.focusSwitchDepth =
            number(owner, "focusSwitchDepth", *basic.focusSwitchDepth, UnitType::mm);
    }
    info.dynSpeedCorrection = number(owner, "dynSpeedCorrection", basic.dynSpeedCorrection);
    return info;
}

/// The position of line `line` of `lines` between `first` and `last`.
double along(double first, double last, std::uint32_t line, std::uint32_t lines) {
    // A single line would divide by zero, so it sits at `first`. Four lines from 0 to 127 lie at
    // 0, 42.3, 84.7 and 127, both ends included.
    return lines < 2 ? first : first + (last - first) * line / (lines - 1);
}

} // namespace

Sequences expandBlocks(const Blocks& blocks) {
    Sequences sequences;
    for (const auto& [blockName, block] : blocks.blocks) {
        const std::string owner = "Block '" + blockName + "'";
        const FrameInfo& frame = named(blocks.frames, block.frame, owner, "frame");
        const std::string frameOwner = "Frame '" + block.frame + "'";
        std::vector<std::string> zoneNames;
        for (std::size_t z = 0; z < frame.focus.size(); ++z) {
            const FocusInfo& zone = frame.focus[z];
            // The name holds the frame and not the block, so blocks sharing a frame write the same
            // entries again with equal content. What differs per block, its angle, goes into the
            // events instead.
            const std::string name = block.frame + "." + std::to_string(z);
            const std::string zoneOwner = frameOwner + " zone " + std::to_string(z);
            sequences.tx[name] = transmit(
                zoneOwner, named(blocks.tx, zone.tx, zoneOwner, "transmit"), zone.focusdepth);
            sequences.rx[name] =
                receive(zoneOwner, named(blocks.rx, zone.rx, zoneOwner, "receive"), zone);
            zoneNames.push_back(name);
        }
        SequenceInfo sequence;
        sequence.start = frame.start;
        sequence.end = frame.end;
        sequence.vsound = frame.vsound;
        sequence.decim = frame.decim;
        sequence.output = frame.output;
        sequence.lgc = frame.lgc;
        sequence.tgcmax = frame.tgcmax;
        sequence.prf = frame.prfCfi;
        // Parsed once ahead of the loops, since the value is the same for each event of the frame;
        // an empty text gives 0.
        const auto lpf = static_cast<std::uint32_t>(
            frame.decimLPFID.empty() ? 0.0 : number(frameOwner, "decimLPFID", frame.decimLPFID));
        for (std::uint32_t line = 0; line < frame.lines; ++line) {
            for (std::size_t z = 0; z < zoneNames.size(); ++z) {
                EventInfo event;
                event.el = along(frame.startElement, frame.endElement, line, frame.lines);
                // The block's angle turns the whole fan: −10 to 10 with a block angle of 5 becomes
                // −5 to 15.
                event.angle =
                    along(frame.startAngle, frame.endAngle, line, frame.lines) + block.angle;
                event.tx = zoneNames[z];
                // Transmit and receive settings of a zone share one name, each in its own map.
                event.rx = {RxMapping{0.0, 0.0, zoneNames[z]}};
                event.rxApertureOffset = frame.focus[z].rxApertureOffset;
                event.tgc = frame.tgc;
                event.decimLPFID = lpf;
                // True for the first event at most, because the list is empty only before the
                // first push_back; the test has to come before that call.
                event.sync = frame.sync && sequence.events.empty();
                event.sldma = frame.sldma;
                sequence.events.push_back(std::move(event));
            }
        }
        sequences.seq[blockName] = std::move(sequence);
    }
    return sequences;
}

} // namespace qov::sequence
