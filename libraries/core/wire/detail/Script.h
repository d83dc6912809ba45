/*
 * Turns lists of pairs, each a native record and its flatbuffers type, into overloads of create
 * and unpack followed by a QOV_WIRE_TABLE or QOV_WIRE_STRUCT line for the pair. A list takes the
 * macro to apply as X, so the same rows can be expanded again for another purpose. The list a
 * record stands in decides its wire form: a table is written through a builder and yields an
 * offset, a struct is a plain value. The two declare macros stay defined after this header,
 * because the sequence and user control headers expand them as well.
 */
#pragma once

// The scanner script and its sections on the wire. Each section record's table or struct
// follows its field list slot for slot (detail/Reflect.h); the lists below name them once
// for the declarations here and the definitions in the Script*.cpp sources.

#include "core/sequence/Script.h"
#include "core/wire/detail/Frame.h"
#include "core/wire/detail/ImageInfo.h"
#include "core/wire/script_generated.h"

namespace qov::comm {

// The tables in two groups, each compiled in a source of its own (ScriptAcquisition.cpp,
// ScriptProcessing.cpp); the structs are compiled in ScriptStructs.cpp.
#define QOV_SCRIPT_ACQUISITION_TABLES(X)                                                           \
    X(sequence::SetupInfo, fb::sequence_SetupInfo)                                                 \
    X(sequence::AfeInfo, fb::sequence_AfeInfo)                                                     \
    X(sequence::ApodizationInfo, fb::sequence_ApodizationInfo)                                     \
    X(sequence::LineFormationInfo, fb::sequence_LineFormationInfo)                                 \
    X(sequence::SasbInfo, fb::sequence_SasbInfo)                                                   \
    X(sequence::RawDataInfo, fb::sequence_RawDataInfo)                                             \
    X(sequence::InertialInfo, fb::sequence_InertialInfo)

// The rows follow each other without a separator, so the macro passed as X must expand to complete
// declarations or definitions that bring their own semicolons. The names in a row resolve where
// the list is expanded, here inside qov::comm, and not where it is defined.
#define QOV_SCRIPT_PROCESSING_TABLES(X)                                                            \
    X(sequence::EnhanceInfo, fb::sequence_EnhanceInfo)                                             \
    X(sequence::PersistInfo, fb::sequence_PersistInfo)                                             \
    X(sequence::FlashSuppressInfo, fb::sequence_FlashSuppressInfo)                                 \
    X(sequence::CfiProcInfo, fb::sequence_CfiProcInfo)                                             \
    X(sequence::PwWfInfo, fb::sequence_PwWfInfo)                                                   \
    X(sequence::PwFftInfo, fb::sequence_PwFftInfo)                                                 \
    X(sequence::VibroProcInfo, fb::sequence_VibroProcInfo)                                         \
    X(sequence::SpatialProcInfo, fb::sequence_SpatialProcInfo)                                     \
    X(sequence::PluginInfo, fb::sequence_PluginInfo)                                               \
    X(sequence::ProcessInfo, fb::sequence_ProcessInfo)                                             \
    X(sequence::ImageConfig, fb::sequence_ImageConfig)

// sequence::Script belongs to neither group and is declared by a line of its own at the end, so
// expanding this list does not cover it.
#define QOV_SCRIPT_TABLES(X) QOV_SCRIPT_ACQUISITION_TABLES(X) QOV_SCRIPT_PROCESSING_TABLES(X)

// A flatbuffers struct has a fixed inline layout, so a record listed here cannot hold texts,
// vectors or optionals. Moving a record between this list and the table lists changes its bytes
// and also what its absence means: a field whose native default is 5 comes back as 0 from a
// missing nested struct, but as 5 from a missing nested table.
#define QOV_SCRIPT_STRUCTS(X)                                                                      \
    X(sequence::PowerSupplyInfo, fb::sequence_PowerSupplyInfo)                                     \
    X(sequence::NetworkInfo, fb::sequence_NetworkInfo)                                             \
    X(sequence::LateralGainInfo, fb::sequence_LateralGainInfo)                                     \
    X(sequence::TgcMaxInfo, fb::sequence_TgcMaxInfo)                                               \
    X(sequence::EnvLogInfo, fb::sequence_EnvLogInfo)                                               \
    X(sequence::EdgeInfo, fb::sequence_EdgeInfo)                                                   \
    X(sequence::GammaInfo, fb::sequence_GammaInfo)                                                 \
    X(sequence::SCurveInfo, fb::sequence_SCurveInfo)                                               \
    X(sequence::ScaleInfo, fb::sequence_ScaleInfo)                                                 \
    X(sequence::JpegInfo, fb::sequence_JpegInfo)                                                   \
    X(sequence::AutoGainInfo, fb::sequence_AutoGainInfo)                                           \
    X(sequence::AutoContactInfo, fb::sequence_AutoContactInfo)                                     \
    X(sequence::AutoMotionInfo, fb::sequence_AutoMotionInfo)                                       \
    X(sequence::AutoHeartRateInfo, fb::sequence_AutoHeartRateInfo)                                 \
    X(sequence::CfiLfInfo, fb::sequence_CfiLfInfo)                                                 \
    X(sequence::CfiWfAcInfo, fb::sequence_CfiWfAcInfo)                                             \
    X(sequence::NeedleInfo, fb::sequence_NeedleInfo)                                               \
    X(sequence::StrainProcInfo, fb::sequence_StrainProcInfo)                                       \
    X(sequence::ImageBufferInfo, fb::sequence_ImageBufferInfo)                                     \
    X(sequence::InjectInfo, fb::sequence_InjectInfo)                                               \
    X(sequence::MatchInfo, fb::sequence_MatchInfo)                                                 \
    X(sequence::ElementTestInfo, fb::sequence_ElementTestInfo)                                     \
    X(sequence::NoiseInfo, fb::sequence_NoiseInfo)                                                 \
    X(sequence::SendStreamInfo, fb::sequence_SendStreamInfo)

// For the SetupInfo row this declares a create that takes a sequence::SetupInfo and returns an
// Offset<fb::sequence_SetupInfo>, and the unpack that goes the other way. The offset has a meaning
// only within the buffer of the fbb it was made with. Both prototypes come first, so they are
// visible to whatever the last line expands to.
#define QOV_WIRE_DECLARE_TABLE(Native, Table)                                                      \
    Offset<Table> create(FlatBufferBuilder& fbb, const Native& value);                             \
    void unpack(const Table& wire, Native& value);                                                 \
    QOV_WIRE_TABLE(Native, Table)

// No builder is needed, since the struct is returned by value and the caller places it inline. It
// can therefore be made while a table is open, which a table's create cannot, as FlatBuffers does
// not let one table be started inside another.
#define QOV_WIRE_DECLARE_STRUCT(Native, Struct)                                                    \
    Struct create(const Native& value);                                                            \
    void unpack(const Struct& wire, Native& value);                                                \
    QOV_WIRE_STRUCT(Native, Struct)

// With all pairs declared here, a section can nest another whatever the order of the rows. That
// order does not reach the wire either, where a field's slot comes from the record's field list.
QOV_SCRIPT_STRUCTS(QOV_WIRE_DECLARE_STRUCT)
QOV_SCRIPT_TABLES(QOV_WIRE_DECLARE_TABLE)
QOV_WIRE_DECLARE_TABLE(sequence::Script, fb::sequence_Script)

} // namespace qov::comm
