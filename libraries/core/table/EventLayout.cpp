/*
 * Computes where the sections of an event record lie for a given probe and writes a section's
 * header. The layout is built by walking the sections in enum value order and adding up their
 * sizes. The header writer then looks a section up in that layout and hands back the payload
 * behind the header for a packer to fill. Neither function clears the record, so it has to be zero
 * beforehand.
 */
#include "core/table/EventLayout.h"

#include "core/enums/Names.h"
#include "core/meta/Errors.h"
#include "core/probe/Probe.h"
#include "core/table/SectionBit.h"

#include <array>

namespace qov::table {

namespace {

// Layout order is value order.
constexpr auto layoutOrder = enums::values<EventConfigSection>();

} // namespace

EventLayout eventLayout(const probe::Capabilities& capabilities) {
    if (capabilities.txChannels != 64) {
        throw makeRuntimeError("Unclear how to pack transmit bits for ", capabilities.txChannels,
                               " transmit channels (expected ", 64, ")");
    }
    const bool v2 = capabilities.hardware == driver::HardwareVersion::v2;
    const int r = capabilities.rxChannels;
    const int b = capabilities.nbeamformers;
    const int maskWords = (r + 31) / 32;
    const int bankWords = (r + 7) / 8;
    // Payload words in layout order. On v2 with 64 receive channels and 4 beamformers the fifth is
    // (13 + 2) * 4 + 8 = 68: the bank words are counted once, not per beamformer.
    const std::array<int, 6> payloads{
        v2 ? 170 : 29, v2 ? 8 : 16, 1, 4, ((v2 ? 13 : 12) + maskWords) * b + bankWords, 4};
    EventLayout layout;
    int offset = 0;
    static_assert(std::tuple_size_v<decltype(payloads)> == layoutOrder.size());
    for (std::size_t i = 0; i < layoutOrder.size(); ++i) {
        layout.sections[layoutOrder[i]] = {offset, payloads[i], i + 1 < layoutOrder.size()};
        // The 2 covers the header words: on v2 the first three sections start at words 0, 172 and
        // 182.
        offset += payloads[i] + 2;
    }
    layout.nextEventWord = offset;
    layout.recordWords = offset + 1;
    return layout;
}

SectionData writeSectionHeader(std::uint32_t* eventWords, const EventLayout& layout,
                               EventConfigSection section) {
    const auto found = layout.sections.find(section);
    if (found == layout.sections.end()) {
        throw makeRuntimeError("Section info missing section: ",
                               enums::tryToString(section).value_or("unknown"));
    }
    const SectionInfo& info = found->second;
    std::uint32_t* header = eventWords + info.offset;
    // The header carries the complement of the section's bit.
    header[0] = ~static_cast<std::uint32_t>(sectionBit(section));
    header[1] = static_cast<std::uint32_t>(info.size) | (info.more ? 0x80000000u : 0u);
    return {header + 2, info.size};
}

} // namespace qov::table
