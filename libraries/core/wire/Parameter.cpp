/*
 * Moves parameter values, lists of them and the parameter map between native records and
 * flatbuffers tables. The list converter hands its items to createTables and readTables, which
 * reach the single-value converters through Wire, and the message macros at the end build the
 * whole-message conversions on top. Strings and vectors are finished before a table is opened,
 * since flatbuffers forbids nesting them.
 */
#include "core/wire/detail/Parameter.h"

namespace qov::comm {

Offset<fb::parameter_Value> create(FlatBufferBuilder& fbb, const parameter::Value& value) {
    const auto param = createName(fbb, value.param);
    // Without units the offset is 0, which the builder skips; unpack then finds no string and
    // restores none.
    const auto units = value.units ? createName(fbb, *value.units) : 0;
    fb::parameter_ValueBuilder table(fbb);
    table.add_param(param);
    table.add_value(value.value);
    table.add_units(units);
    return table.Finish();
}

void unpack(const fb::parameter_Value& wire, parameter::Value& value) {
    value.param = readName<parameter::Param>(wire.param());
    value.value = wire.value();
    if (wire.units()) {
        value.units = readName<UnitType>(wire.units());
    } else {
        value.units = boost::none;
    }
}

Offset<fb::parameter_Values> create(FlatBufferBuilder& fbb, const parameter::Values& values) {
    const auto list = createTables(fbb, values.values);
    fb::parameter_ValuesBuilder table(fbb);
    table.add_values(list);
    return table.Finish();
}

void unpack(const fb::parameter_Values& wire, parameter::Values& values) {
    readTables(wire.values(), values.values);
}

Offset<fb::parameter_Map> create(FlatBufferBuilder& fbb, const parameter::Map& map) {
    const auto entries = createMap(fbb, map);
    fb::parameter_MapBuilder table(fbb);
    table.add_entries(entries);
    return table.Finish();
}

void unpack(const fb::parameter_Map& wire, parameter::Map& map) {
    readMap(wire.entries(), map);
}

QOV_WIRE_MESSAGE(parameter::Value)
QOV_WIRE_MESSAGE(parameter::Values)
QOV_WIRE_MESSAGE(parameter::Map)

} // namespace qov::comm
