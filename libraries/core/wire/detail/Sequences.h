/*
 * Declares create and unpack for the sequence records by feeding two lists to the declare macros
 * of detail/Script.h, which is why that header must be included first. As there, the list a record
 * stands in fixes whether it travels as a table or as an inline struct.
 */
#pragma once

// The table-form sequences on the wire; every table and struct follows its record's field
// list slot for slot (detail/Reflect.h).

#include "core/sequence/Sequences.h"
#include "core/wire/detail/Script.h"
#include "core/wire/sequences_generated.h"

namespace qov::comm {

#define QOV_SEQUENCES_TABLES(X)                                                                    \
    X(sequence::TransmitInfo, fb::sequence_TransmitInfo)                                           \
    X(sequence::ReceiveInfo, fb::sequence_ReceiveInfo)                                             \
    X(sequence::RxMapping, fb::sequence_RxMapping)                                                 \
    X(sequence::EventInfo, fb::sequence_EventInfo)                                                 \
    X(sequence::DuplexOutput, fb::sequence_DuplexOutput)                                           \
    X(sequence::SequenceInfo, fb::sequence_SequenceInfo)                                           \
    X(sequence::Sequences, fb::sequence_Sequences)

// These two are stored inline with a fixed layout, so neither can gain a text, vector or optional
// field without moving to the table list, which changes the wire format.
#define QOV_SEQUENCES_STRUCTS(X)                                                                   \
    X(sequence::EventRepeat, fb::sequence_EventRepeat)                                             \
    X(sequence::VibroOutput, fb::sequence_VibroOutput)

QOV_SEQUENCES_STRUCTS(QOV_WIRE_DECLARE_STRUCT)
QOV_SEQUENCES_TABLES(QOV_WIRE_DECLARE_TABLE)

} // namespace qov::comm
