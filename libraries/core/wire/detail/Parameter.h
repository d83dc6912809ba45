/*
 * Declares the conversions for a parameter value, a list of values and a parameter map, each a
 * FlatBuffers table. Objects go out through create, which returns an offset into the builder's
 * buffer, and come back through unpack into an existing object.
 */
#pragma once

#include "core/parameter/Map.h"
#include "core/wire/ParameterValue.h"
#include "core/wire/detail/Common.h"
#include "core/wire/parameter_generated.h"

namespace qov::comm {

Offset<fb::parameter_Value> create(FlatBufferBuilder& fbb, const parameter::Value& value);
void unpack(const fb::parameter_Value& wire, parameter::Value& value);
Offset<fb::parameter_Values> create(FlatBufferBuilder& fbb, const parameter::Values& values);
void unpack(const fb::parameter_Values& wire, parameter::Values& values);
Offset<fb::parameter_Map> create(FlatBufferBuilder& fbb, const parameter::Map& map);
void unpack(const fb::parameter_Map& wire, parameter::Map& map);

QOV_WIRE_TABLE(parameter::Value, fb::parameter_Value)
QOV_WIRE_TABLE(parameter::Values, fb::parameter_Values)
QOV_WIRE_TABLE(parameter::Map, fb::parameter_Map)

} // namespace qov::comm
