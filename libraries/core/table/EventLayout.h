#pragma once

// The layout of one event record of the sequence memory: six sections, each two header
// words and a payload, then the word naming the next event. Sizes follow from the probe's
// channel and beamformer counts and its hardware generation.

#include "core/enums/types/EventConfigSectionEnums.h"

#include <cstdint>
#include <map>

namespace qov::probe {
struct Capabilities;
}

namespace qov::table {

struct SectionInfo {
    int offset = 0; ///< word of the first header word within the record
    int size = 0;   ///< payload words
    bool more = false;
};

struct EventLayout {
    int nextEventWord = 0; ///< index of the next-event word
    int recordWords = 0;   ///< words of one record
    std::map<EventConfigSection, SectionInfo> sections;
};

/// The payload of one section inside an event record; zero until packed, bits are ORed in.
struct SectionData {
    std::uint32_t* words = nullptr;
    int size = 0;
};

/// Throws "Unclear how to pack transmit bits for T transmit channels (expected 64)".
EventLayout eventLayout(const probe::Capabilities& capabilities);

/// Writes the section's two header words into the record at `eventWords`.
SectionData writeSectionHeader(std::uint32_t* eventWords, const EventLayout& layout,
                               EventConfigSection section);

} // namespace qov::table
