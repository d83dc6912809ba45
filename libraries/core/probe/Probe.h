#pragma once

// The probe definition: transducer geometry, channel and clock capabilities, acoustic
// stack, and an optional adapter and imaging defaults. Each part declares its keys, units
// and limits once, for definition files and scanner messages alike.

#include "core/enums/types/DriverEnums.h"
#include "core/enums/types/ProbeEnums.h"
#include "core/meta/Fields.h"

#include <boost/optional/optional.hpp>

#include <cstdint>

namespace qov::prescan {
struct Metrics;
}

namespace qov::probe {

struct Adapter;

struct Geometry {
    Type type = static_cast<Type>(-1);
    std::int32_t elements = 0;
    double pitch = 0.0;         ///< µm
    double radius = 0.0;        ///< mm
    double lensthickness = 0.0; ///< mm

    /// "lensthickness" plus the adapter's thickness when one is fitted, in mm.
    double lensOffset(const boost::optional<Adapter>& adapter) const;
    /// Depth of the array's arc below a linear adapter on a curved array, in mm; 0 for
    /// every other combination, NaN when half the adapter is wider than the radius.
    double adapterSagitta(const boost::optional<Adapter>& adapter) const;
    /// Lines a linear array's line steered `steer` degrees drifts sideways by at `sample`:
    /// the sample's depth × tan(steer) over the line spacing, signed as the angle; 0 for a
    /// curved array or a zero spacing. Provisional until the formula is confirmed.
    double steeredLineOffset(const prescan::Metrics& metrics, double sample, double steer) const;
};

struct Capabilities {
    std::int32_t defaultLineDensity = 0;
    std::uint16_t txChannels = 0;
    std::uint16_t rxChannels = 0;
    std::uint8_t nbeamformers = 0;
    double txClockFreq = 0.0; ///< MHz
    double rxClockFreq = 0.0; ///< MHz
    driver::HardwareVersion hardware = static_cast<driver::HardwareVersion>(-1);
};

struct StackInfo {
    double elevationHeight = 0.0; ///< mm
    double elevationFocus = 0.0;  ///< mm
    double centerFreq = 0.0;      ///< MHz
    double lowRangeFreq = 0.0;    ///< MHz
    double upperRangeFreq = 0.0;  ///< MHz
    bool phasedArray = false;
};

struct Adapter {
    AdapterType type = static_cast<AdapterType>(-1);
    double thickness = 0.0; ///< mm
    double width = 0.0;     ///< mm
};

struct Defaults {
    double depth = 0.0;            ///< cm
    double dopplerFrequency = 0.0; ///< MHz
    double compoundAngle = 0.0;    ///< degrees
    double maxSteeringAngle = 0.0; ///< degrees
};

inline auto qovFields(const Geometry*) {
    using namespace meta;
    using R = Geometry;
    return fields(field("type", &R::type), field("elements", &R::elements).range(1, 512),
                  field("pitch", &R::pitch).unit(UnitType::um).range(1, 10000),
                  field("radius", &R::radius).unit(UnitType::mm).range(-1000, 1000),
                  field("lensthickness", &R::lensthickness).unit(UnitType::mm).range(0, 10));
}

inline auto qovFields(const Capabilities*) {
    using namespace meta;
    using R = Capabilities;
    return fields(field("default line density", &R::defaultLineDensity).range(1, 512),
                  field("tx-channels", &R::txChannels).range(1, 256),
                  field("rx-channels", &R::rxChannels).range(1, 256),
                  field("nbeamformers", &R::nbeamformers).range(1, 16),
                  field("tx-clock-freq", &R::txClockFreq).unit(UnitType::MHz).range(1, 200),
                  field("rx-clock-freq", &R::rxClockFreq).unit(UnitType::MHz).range(1, 200),
                  field("hardware", &R::hardware));
}

inline auto qovFields(const StackInfo*) {
    using namespace meta;
    using R = StackInfo;
    return fields(
        field("elevationHeight", &R::elevationHeight).unit(UnitType::mm).range(-1000, 1000),
        field("elevationFocus", &R::elevationFocus).unit(UnitType::mm).range(-1000, 1000),
        field("center-freq", &R::centerFreq).unit(UnitType::MHz).range(1, 25),
        field("low-range-freq", &R::lowRangeFreq).unit(UnitType::MHz).range(1, 40),
        field("upper-range-freq", &R::upperRangeFreq).unit(UnitType::MHz).range(1, 40),
        field("phased array", &R::phasedArray));
}

inline auto qovFields(const Adapter*) {
    using namespace meta;
    using R = Adapter;
    return fields(field("type", &R::type),
                  field("thickness", &R::thickness).unit(UnitType::mm).range(0, 100),
                  field("width", &R::width).unit(UnitType::mm).range(0, 300));
}

inline auto qovFields(const Defaults*) {
    using namespace meta;
    using R = Defaults;
    return fields(
        field("depth", &R::depth).unit(UnitType::cm).range(1, 30),
        field("doppler frequency", &R::dopplerFrequency).unit(UnitType::MHz).range(1, 20),
        field("compound angle", &R::compoundAngle).unit(UnitType::degrees).range(0, 45),
        field("max steering angle", &R::maxSteeringAngle).unit(UnitType::degrees).range(0, 45));
}

bool operator==(const Geometry& a, const Geometry& b);
bool operator==(const Capabilities& a, const Capabilities& b);
bool operator==(const StackInfo& a, const StackInfo& b);
bool operator==(const Adapter& a, const Adapter& b);
bool operator==(const Defaults& a, const Defaults& b);
bool operator!=(const Geometry& a, const Geometry& b);
bool operator!=(const Capabilities& a, const Capabilities& b);
bool operator!=(const StackInfo& a, const StackInfo& b);
bool operator!=(const Adapter& a, const Adapter& b);
bool operator!=(const Defaults& a, const Defaults& b);

} // namespace qov::probe

namespace qov {

struct Probe {
    probe::Geometry geometry;
    probe::Capabilities capabilities;
    probe::StackInfo stackinfo;
    boost::optional<probe::Adapter> adapter;
    boost::optional<probe::Defaults> defaults;
};

inline auto qovFields(const Probe*) {
    using namespace meta;
    return fields(field("geometry", &Probe::geometry), field("capabilities", &Probe::capabilities),
                  field("stackinfo", &Probe::stackinfo), field("adapter", &Probe::adapter),
                  field("defaults", &Probe::defaults));
}

bool operator==(const Probe& a, const Probe& b);
bool operator!=(const Probe& a, const Probe& b);

} // namespace qov
