/*
 * Converts command messages, block headers and error replies between native records and
 * FlatBuffers tables, each through a create and unpack pair. Strings go into the builder before
 * the table is opened, since FlatBuffers forbids building one object inside another; create then
 * returns the offset of the finished table. Enumerations go over the wire as names, so both ends
 * must spell them alike.
 */
#include "core/wire/detail/Comm.h"

namespace qov::comm {

Offset<fb::comm_Message> create(FlatBufferBuilder& fbb, const Message& message) {
    const auto command = createName(fbb, message.command);
    fb::comm_MessageBuilder table(fbb);
    table.add_command(command);
    table.add_id(message.id);
    return table.Finish();
}

void unpack(const fb::comm_Message& wire, Message& message) {
    message.command = readName<Command>(wire.command());
    message.id = wire.id();
}

Offset<fb::comm_Header> create(FlatBufferBuilder& fbb, const hdr& header) {
    const auto block = createName(fbb, header.block);
    fb::comm_HeaderBuilder table(fbb);
    table.add_block(block);
    table.add_offset(header.offset);
    table.add_size(header.size);
    table.add_last(header.last);
    return table.Finish();
}

void unpack(const fb::comm_Header& wire, hdr& header) {
    header.block = readName<driver::Block>(wire.block());
    header.offset = wire.offset();
    header.size = wire.size();
    header.last = wire.last();
}

Offset<fb::comm_MaybeError> create(FlatBufferBuilder& fbb, const MaybeError& reply) {
    // No error gives offset 0, which add_error skips, so the field stays absent and unpack reads
    // that as no error.
    const auto error = reply.error ? createText(fbb, *reply.error) : 0;
    fb::comm_MaybeErrorBuilder table(fbb);
    table.add_error(error);
    return table.Finish();
}

void unpack(const fb::comm_MaybeError& wire, MaybeError& reply) {
    if (wire.error()) {
        reply.error = readText(wire.error());
    } else {
        // Clears an error left from an earlier use of the same record.
        reply.error = boost::none;
    }
}

QOV_WIRE_MESSAGE(Message)
QOV_WIRE_MESSAGE(hdr)
QOV_WIRE_MESSAGE(MaybeError)

// Enumerations that travel alone, as their bare name.
QOV_WIRE_MESSAGE(SwCheckResp)
QOV_WIRE_MESSAGE(SwUpdateResp)
QOV_WIRE_MESSAGE(connectivity::Optimization)
QOV_WIRE_MESSAGE(driver::Block)
QOV_WIRE_MESSAGE(driver::UserFunction)
QOV_WIRE_MESSAGE(inertial::Actions)
QOV_WIRE_MESSAGE(inertial::CalibrationType)

// Plain text.
template void pack<std::string>(const std::string&, Builder&);
template std::string fromBytes<std::string>(const std::uint8_t*, std::size_t);

} // namespace qov::comm
