/*
 * Declares how Message, hdr and MaybeError cross the wire as FlatBuffers tables: each create
 * writes one through the builder and returns its offset, and the matching unpack fills an object
 * the caller already holds.
 */
#pragma once

#include "core/wire/Message.h"
#include "core/wire/comm_generated.h"
#include "core/wire/detail/Codec.h"

namespace qov::comm {

Offset<fb::comm_Message> create(FlatBufferBuilder& fbb, const Message& message);
void unpack(const fb::comm_Message& wire, Message& message);
Offset<fb::comm_Header> create(FlatBufferBuilder& fbb, const hdr& header);
void unpack(const fb::comm_Header& wire, hdr& header);
Offset<fb::comm_MaybeError> create(FlatBufferBuilder& fbb, const MaybeError& reply);
void unpack(const fb::comm_MaybeError& wire, MaybeError& reply);

QOV_WIRE_TABLE(Message, fb::comm_Message)
QOV_WIRE_TABLE(hdr, fb::comm_Header)
QOV_WIRE_TABLE(MaybeError, fb::comm_MaybeError)

} // namespace qov::comm
