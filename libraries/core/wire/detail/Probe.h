/*
 * Declares the conversions for a probe, its geometry, capabilities, adapter, stack information and
 * defaults, and the MaybeProbe reply. Stack information and defaults are FlatBuffers structs
 * returned by value; the rest are tables that create writes through the builder and hands back as
 * offsets.
 */
#pragma once

#include "core/probe/Probe.h"
#include "core/wire/MaybeProbe.h"
#include "core/wire/detail/Codec.h"
#include "core/wire/probe_generated.h"

namespace qov::comm {

// Reading a part runs its range checks.
Offset<fb::probe_Geometry> create(FlatBufferBuilder& fbb, const probe::Geometry& geometry);
void unpack(const fb::probe_Geometry& wire, probe::Geometry& geometry);
Offset<fb::probe_Capabilities> create(FlatBufferBuilder& fbb,
                                      const probe::Capabilities& capabilities);
void unpack(const fb::probe_Capabilities& wire, probe::Capabilities& capabilities);
Offset<fb::probe_Adapter> create(FlatBufferBuilder& fbb, const probe::Adapter& adapter);
void unpack(const fb::probe_Adapter& wire, probe::Adapter& adapter);
// No builder is needed, since a struct is copied inline into whatever holds it and has no offset
// of its own.
fb::probe_StackInfo create(const probe::StackInfo& stack);
void unpack(const fb::probe_StackInfo& wire, probe::StackInfo& stack);
fb::probe_Defaults create(const probe::Defaults& defaults);
void unpack(const fb::probe_Defaults& wire, probe::Defaults& defaults);
Offset<fb::Probe> create(FlatBufferBuilder& fbb, const Probe& probe);
void unpack(const fb::Probe& wire, Probe& probe);
Offset<fb::comm_MaybeProbe> create(FlatBufferBuilder& fbb, const MaybeProbe& reply);
void unpack(const fb::comm_MaybeProbe& wire, MaybeProbe& reply);

// StackInfo and Defaults take the struct form because their create returns a value; the other five
// return offsets.
QOV_WIRE_TABLE(probe::Geometry, fb::probe_Geometry)
QOV_WIRE_TABLE(probe::Capabilities, fb::probe_Capabilities)
QOV_WIRE_TABLE(probe::Adapter, fb::probe_Adapter)
QOV_WIRE_STRUCT(probe::StackInfo, fb::probe_StackInfo)
QOV_WIRE_STRUCT(probe::Defaults, fb::probe_Defaults)
QOV_WIRE_TABLE(Probe, fb::Probe)
QOV_WIRE_TABLE(MaybeProbe, fb::comm_MaybeProbe)

} // namespace qov::comm
