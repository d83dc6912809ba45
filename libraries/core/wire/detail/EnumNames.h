/*
 * Maps an enumeration type to its text at compile time, so that generic code can write
 * EnumName<E>::value without a switch or a table built at run time. One macro stamps out a
 * specialization for each listed enumeration, and its argument serves as both the type and the
 * text. The enumerations come from the included headers, so a new one needs its header as well as
 * a line in the list.
 */
#pragma once

// Qualified names of the enumerations that travel on the wire, for the messages that
// name the type: "Cannot reset type qov::comm::Command to default".

#include "core/enums/types/AfeEnums.h"
#include "core/enums/types/ButtonEnums.h"
#include "core/enums/types/CommEnums.h"
#include "core/enums/types/ConnectivityEnums.h"
#include "core/enums/types/DriverEnums.h"
#include "core/enums/types/ImageEnums.h"
#include "core/enums/types/InertialEnums.h"
#include "core/enums/types/LogEnums.h"
#include "core/enums/types/ParameterEnums.h"
#include "core/enums/types/ProbeEnums.h"
#include "core/enums/types/RawCompressionTypeEnums.h"
#include "core/enums/types/SequenceEnums.h"
#include "core/enums/types/TestEnums.h"
#include "core/enums/types/UnitsEnums.h"
#include "core/enums/types/WindowEnums.h"

namespace qov::comm {

// Declared without a definition on purpose of use: asking for the value of an enumeration that has
// no line below fails to compile instead of giving an empty or wrong name.
template <class E>
struct EnumName;

// The # operator takes the argument as it is spelled, so the entry for qov::Button yields the text
// "qov::Button". A bare Button would still resolve from inside this namespace and compile, but its
// text would lose the qualifier. The static constexpr member is implicitly inline in C++17, so
// several source files can include this header without a separate definition.
#define QOV_WIRE_ENUM_NAME(E)                                                                      \
    template <>                                                                                    \
    struct EnumName<E> {                                                                           \
        static constexpr const char* value = #E;                                                   \
    };

// Order has no effect here, but each enumeration may appear only once, since a second line for it
// would define the same specialization again. Keep the names fully qualified, and add new ones
// above the #undef, after which the macro no longer exists.
QOV_WIRE_ENUM_NAME(qov::Button)
QOV_WIRE_ENUM_NAME(qov::CfiType)
QOV_WIRE_ENUM_NAME(qov::CompressionType)
QOV_WIRE_ENUM_NAME(qov::DataType)
QOV_WIRE_ENUM_NAME(qov::RawCompressionType)
QOV_WIRE_ENUM_NAME(qov::UnitType)
QOV_WIRE_ENUM_NAME(qov::comm::ChargingStatus)
QOV_WIRE_ENUM_NAME(qov::comm::Command)
QOV_WIRE_ENUM_NAME(qov::comm::SwCheckResp)
QOV_WIRE_ENUM_NAME(qov::comm::SwUpdateResp)
QOV_WIRE_ENUM_NAME(qov::connectivity::Optimization)
QOV_WIRE_ENUM_NAME(qov::driver::Block)
QOV_WIRE_ENUM_NAME(qov::driver::FreezeType)
QOV_WIRE_ENUM_NAME(qov::driver::HardwareVersion)
QOV_WIRE_ENUM_NAME(qov::driver::ShutdownType)
QOV_WIRE_ENUM_NAME(qov::driver::UserFunction)
QOV_WIRE_ENUM_NAME(qov::inertial::Actions)
QOV_WIRE_ENUM_NAME(qov::inertial::CalibrationResult)
QOV_WIRE_ENUM_NAME(qov::inertial::CalibrationType)
QOV_WIRE_ENUM_NAME(qov::log::Level)
QOV_WIRE_ENUM_NAME(qov::parameter::Param)
QOV_WIRE_ENUM_NAME(qov::probe::AdapterType)
QOV_WIRE_ENUM_NAME(qov::probe::Type)
QOV_WIRE_ENUM_NAME(qov::sequence::DuplexMode)
QOV_WIRE_ENUM_NAME(qov::test::Status)
QOV_WIRE_ENUM_NAME(qov::test::Type)
QOV_WIRE_ENUM_NAME(qov::WindowType)
QOV_WIRE_ENUM_NAME(qov::afe::AcTerm)
QOV_WIRE_ENUM_NAME(qov::afe::AcTermVal)
QOV_WIRE_ENUM_NAME(qov::afe::DigiHpf)
QOV_WIRE_ENUM_NAME(qov::afe::LnaClamp)
QOV_WIRE_ENUM_NAME(qov::afe::LnaGain)
QOV_WIRE_ENUM_NAME(qov::afe::LnaHpf)
QOV_WIRE_ENUM_NAME(qov::afe::Lpf)
QOV_WIRE_ENUM_NAME(qov::afe::PgaClamp)
QOV_WIRE_ENUM_NAME(qov::afe::PgaGain)
QOV_WIRE_ENUM_NAME(qov::afe::PowerDownMode)
QOV_WIRE_ENUM_NAME(qov::afe::VcaPower)
QOV_WIRE_ENUM_NAME(qov::driver::Stimulus)
QOV_WIRE_ENUM_NAME(qov::inertial::ADcf)
QOV_WIRE_ENUM_NAME(qov::inertial::ALpf)
QOV_WIRE_ENUM_NAME(qov::inertial::AOdr)
QOV_WIRE_ENUM_NAME(qov::inertial::AScale)
QOV_WIRE_ENUM_NAME(qov::inertial::GHpf)
QOV_WIRE_ENUM_NAME(qov::inertial::GLpf)
QOV_WIRE_ENUM_NAME(qov::inertial::GOdr)
QOV_WIRE_ENUM_NAME(qov::inertial::GScale)
QOV_WIRE_ENUM_NAME(qov::inertial::MOdr)
QOV_WIRE_ENUM_NAME(qov::inertial::MOperation)
QOV_WIRE_ENUM_NAME(qov::inertial::MPerf)
QOV_WIRE_ENUM_NAME(qov::inertial::MScale)
QOV_WIRE_ENUM_NAME(qov::sequence::ApodizationType)
QOV_WIRE_ENUM_NAME(qov::sequence::FocusType)
QOV_WIRE_ENUM_NAME(qov::sequence::IoType)
QOV_WIRE_ENUM_NAME(qov::sequence::OutputType)
QOV_WIRE_ENUM_NAME(qov::sequence::ProcessType)
QOV_WIRE_ENUM_NAME(qov::sequence::SpatialDataType)
QOV_WIRE_ENUM_NAME(qov::sequence::SpatialFilterType)
QOV_WIRE_ENUM_NAME(qov::sequence::VibroMode)

#undef QOV_WIRE_ENUM_NAME

} // namespace qov::comm
