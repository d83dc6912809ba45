/*
 * Keeps the inertial unit's settings in one plain struct and, beside it, a list that ties each
 * script key to its member. The generic codec works from that list, so the struct has no parsing
 * code of its own. The header only declares the codec's instantiation; the matching .cpp provides
 * it once for the units that include this.
 */
#pragma once

// The settings of the scanner's inertial unit (script section "inertial"; also sent alone):
// whether it runs, and rates, ranges and filters of its accelerometer ("a"), gyroscope ("g")
// and magnetometer ("m").

#include "core/enums/types/InertialEnums.h"
#include "core/meta/Record.h"

#include <cstdint>

namespace qov::sequence {

struct InertialInfo {
    bool enabled = false;
    bool debug = false;
    bool applyBias = true;
    // Counted in milliseconds, so a larger number means a longer interval: 10 ms is 100 intervals
    // a second.
    std::uint32_t rate = 10; ///< ms
    inertial::AOdr aodr = inertial::AOdr::v119;
    inertial::AScale ascale = inertial::AScale::v2;
    inertial::ALpf alpf = inertial::ALpf::none;
    inertial::ADcf adcf = inertial::ADcf::none;
    bool aenx = true;
    bool aeny = true;
    bool aenz = true;
    inertial::GOdr godr = inertial::GOdr::v119;
    inertial::GScale gscale = inertial::GScale::v245;
    inertial::GLpf glpf = inertial::GLpf::low;
    inertial::GHpf ghpf = inertial::GHpf::none;
    bool genx = true;
    bool geny = true;
    bool genz = true;
    bool gflipx = false;
    bool gflipy = false;
    bool gflipz = false;
    bool glowpower = false;
    bool glatch = false;
    inertial::MOdr modr = inertial::MOdr::v80;
    inertial::MScale mscale = inertial::MScale::v4;
    inertial::MOperation moperation = inertial::MOperation::continuous;
    inertial::MPerf mxyperf = inertial::MPerf::ultra;
    inertial::MPerf mzperf = inertial::MPerf::ultra;
    bool mlowpower = false;
    bool mtempcomp = false;
};

// The parameter has no name and is never read; its type alone selects this overload among the
// qovFields functions of the namespace.
inline auto qovFields(const InertialInfo*) {
    using namespace meta;
    using R = InertialInfo;
    // Only "enabled" is required; the members behind the other keys start from the defaults above.
    // A new member needs an entry here too, or the codec has no key for it.
    return fields(field("enabled", &R::enabled).required(), field("debug", &R::debug),
                  field("applyBias", &R::applyBias), field("rate", &R::rate).unit(UnitType::ms),
                  field("aodr", &R::aodr), field("ascale", &R::ascale), field("alpf", &R::alpf),
                  field("adcf", &R::adcf), field("aenx", &R::aenx), field("aeny", &R::aeny),
                  field("aenz", &R::aenz), field("godr", &R::godr), field("gscale", &R::gscale),
                  field("glpf", &R::glpf), field("ghpf", &R::ghpf), field("genx", &R::genx),
                  field("geny", &R::geny), field("genz", &R::genz), field("gflipx", &R::gflipx),
                  field("gflipy", &R::gflipy), field("gflipz", &R::gflipz),
                  field("glowpower", &R::glowpower), field("glatch", &R::glatch),
                  field("modr", &R::modr), field("mscale", &R::mscale),
                  field("moperation", &R::moperation), field("mxyperf", &R::mxyperf),
                  field("mzperf", &R::mzperf), field("mlowpower", &R::mlowpower),
                  field("mtempcomp", &R::mtempcomp));
}

QOV_RECORD_EQUALITY(InertialInfo)

} // namespace qov::sequence

// No section declaration follows, because these settings form one block and not a map of named
// ones.
QOV_META_EXTERN_RECORD(qov::sequence::InertialInfo);
