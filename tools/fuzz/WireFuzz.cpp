// libFuzzer entry for one scanner message decoder, chosen by QOV_FUZZ_TYPE. A decoder may
// only return a record or throw std::runtime_error; anything else is a finding.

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

#include <cstddef>
#include <cstdint>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        (void)qov::comm::fromBytes<QOV_FUZZ_TYPE>(data, size);
    } catch (const std::runtime_error&) {
    }
    return 0;
}
