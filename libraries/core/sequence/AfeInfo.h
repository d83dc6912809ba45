/*
 * Holds the settings of a script's "afe" record and ties each member to its key, so that one field
 * list describes the record to the codec. The enumerations must be given in the script, while the
 * switches may be left out.
 */
#pragma once

// The analogue front end of a script ("afe"); also sent alone by the "set vca parameters"
// request.

#include "core/enums/types/AfeEnums.h"
#include "core/meta/Record.h"

namespace qov::sequence {

/// The enumerations hold -1 (no name) until read; all of them are required.
struct AfeInfo {
    // The cast gives a value that stands for "not read yet", so a setting that was never filled in
    // cannot pass for a real choice.
    afe::VcaPower vcapower = static_cast<afe::VcaPower>(-1);
    afe::PgaClamp pgaclamp = static_cast<afe::PgaClamp>(-1);
    afe::PgaGain pgagain = static_cast<afe::PgaGain>(-1);
    afe::AcTerm activeterm = static_cast<afe::AcTerm>(-1);
    afe::AcTermVal activetermval = static_cast<afe::AcTermVal>(-1);
    afe::LnaClamp lnaclamp = static_cast<afe::LnaClamp>(-1);
    afe::LnaGain lnagain = static_cast<afe::LnaGain>(-1);
    afe::LnaHpf lnahpf = static_cast<afe::LnaHpf>(-1);
    afe::Lpf lpf = static_cast<afe::Lpf>(-1);
    afe::DigiHpf digihpf = static_cast<afe::DigiHpf>(-1);
    // The switches are not marked required, so false is a working default here and not a
    // placeholder.
    bool chopper = false;
    bool dither = false;
    bool disableLna = false;
    bool disableVca = false;
    bool res12bits = false;
    bool averageChannels = false;
};

// The pointer only selects the overload by type and is never read. A new member also needs an
// entry here, or the codec does not know it.
inline auto qovFields(const AfeInfo*) {
    using namespace meta;
    using R = AfeInfo;
    return fields(
        field("vcapower", &R::vcapower).required(), field("pgaclamp", &R::pgaclamp).required(),
        field("pgagain", &R::pgagain).required(), field("activeterm", &R::activeterm).required(),
        field("activetermval", &R::activetermval).required(),
        field("lnaclamp", &R::lnaclamp).required(), field("lnagain", &R::lnagain).required(),
        field("lnahpf", &R::lnahpf).required(), field("lpf", &R::lpf).required(),
        field("digihpf", &R::digihpf).required(), field("chopper", &R::chopper),
        field("dither", &R::dither), field("disableLna", &R::disableLna),
        field("disableVca", &R::disableVca), field("res12bits", &R::res12bits),
        field("averageChannels", &R::averageChannels));
}

QOV_RECORD_EQUALITY(AfeInfo)

} // namespace qov::sequence

// Counterpart of the instantiation in AfeInfo.cpp; the two have to name the same type.
QOV_META_EXTERN_RECORD(qov::sequence::AfeInfo);
