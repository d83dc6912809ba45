#include "core/table/EventLayout.h"

#include "core/meta/Errors.h"
#include "core/probe/Probe.h"

#include <array>

namespace qov::table {

namespace {

struct SectionRow {
    EventConfigSection section;
    std::uint32_t code;
};

// Layout order; the header carries the complement of the code.
constexpr std::array<SectionRow, 6> sectionRows{{{EventConfigSection::tx, 4},
                                                 {EventConfigSection::mux, 1},
                                                 {EventConfigSection::tgc, 2},
                                                 {EventConfigSection::rx, 16},
                                                 {EventConfigSection::mbf, 32},
                                                 {EventConfigSection::eventTimer, 8}}};

std::uint32_t headerCode(EventConfigSection section) {
    for (const auto& row : sectionRows) {
        if (row.section == section) {
            return row.code;
        }
    }
    return 0;
}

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
    const std::array<int, 6> payloads{
        v2 ? 170 : 29, v2 ? 8 : 16, 1, 4, ((v2 ? 13 : 12) + maskWords) * b + bankWords, 4};
    EventLayout layout;
    int offset = 0;
    for (std::size_t i = 0; i < sectionRows.size(); ++i) {
        layout.sections[sectionRows[i].section] = {offset, payloads[i], i + 1 < sectionRows.size()};
        offset += payloads[i] + 2;
    }
    layout.nextEventWord = offset;
    layout.recordWords = offset + 1;
    return layout;
}

SectionData writeSectionHeader(std::uint32_t* eventWords, const EventLayout& layout,
                               EventConfigSection section) {
    const SectionInfo& info = layout.sections.at(section);
    std::uint32_t* header = eventWords + info.offset;
    header[0] = ~headerCode(section);
    header[1] = static_cast<std::uint32_t>(info.size) | (info.more ? 0x80000000u : 0u);
    return {header + 2, info.size};
}

} // namespace qov::table
