#pragma once

// The transmit set-up of a script ("setup": stimulus and the speed of sound it assumes) and
// the limits of the scanner's image stream ("network").

#include "core/enums/types/DriverEnums.h"
#include "core/meta/Record.h"

#include <cstdint>

namespace qov::sequence {

struct SetupInfo {
    /// -1 until read: no stimulus is named.
    driver::Stimulus stimulus = static_cast<driver::Stimulus>(-1);
    double vsound = 1540.0; ///< m/s
};

inline auto qovFields(const SetupInfo*) {
    using namespace meta;
    using R = SetupInfo;
    return fields(field("stimulus", &R::stimulus).required(),
                  field("vsound", &R::vsound).unit(UnitType::mPerS))
        .flow();
}

QOV_RECORD_EQUALITY(SetupInfo)

struct NetworkInfo {
    double maxDataRate = 0.0;     ///< kbps
    std::uint16_t packetSize = 0; ///< bytes
};

inline auto qovFields(const NetworkInfo*) {
    using namespace meta;
    using R = NetworkInfo;
    // 1 kbps to 1 Gbps; a packet holds at least 128 bytes.
    return fields(field("maxDataRate", &R::maxDataRate)
                      .required()
                      .unit(UnitType::kbps)
                      .range(1.0, 1000000.0),
                  field("packetSize", &R::packetSize).required().unit(UnitType::bytes).min(128))
        .flow();
}

QOV_RECORD_EQUALITY(NetworkInfo)

} // namespace qov::sequence

QOV_META_EXTERN_RECORD(qov::sequence::SetupInfo);
QOV_META_EXTERN_RECORD(qov::sequence::NetworkInfo);
