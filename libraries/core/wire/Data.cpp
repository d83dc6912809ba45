/*
 * Converts the records for raw data requests, buffered images and tests to and from FlatBuffers
 * tables. Each create first writes the strings and vectors, then opens the table and stores their
 * offsets beside the plain numbers and flags; FlatBuffers allows no string or vector to be started
 * while a table is open. Each unpack fills a record the caller owns from an accessor that points
 * into the received bytes.
 */
#include "core/wire/detail/Data.h"

namespace qov::comm {

Offset<fb::RawDataRequestInfo> create(FlatBufferBuilder& fbb, const RawDataRequestInfo& request) {
    const auto compression = createName(fbb, request.compression);
    fb::RawDataRequestInfoBuilder table(fbb);
    table.add_start(request.start);
    table.add_end(request.end);
    table.add_compression(compression);
    return table.Finish();
}

void unpack(const fb::RawDataRequestInfo& wire, RawDataRequestInfo& request) {
    // A number that the sender left at the schema default may be missing from the bytes; the
    // accessor then returns that default.
    request.start = wire.start();
    request.end = wire.end();
    request.compression = readName<RawCompressionType>(wire.compression());
}

Offset<fb::RawDataResponseInfo> create(FlatBufferBuilder& fbb, const RawDataResponseInfo& reply) {
    const auto fileName = createText(fbb, reply.fileName);
    fb::RawDataResponseInfoBuilder table(fbb);
    table.add_available(reply.available);
    table.add_count(reply.count);
    table.add_size(reply.size);
    table.add_fileName(fileName);
    return table.Finish();
}

void unpack(const fb::RawDataResponseInfo& wire, RawDataResponseInfo& reply) {
    reply.available = wire.available();
    reply.count = wire.count();
    reply.size = wire.size();
    // readText takes the accessor's pointer, which is null if the sender wrote no file name.
    reply.fileName = readText(wire.fileName());
}

Offset<fb::BufferedImageRequestInfo> create(FlatBufferBuilder& fbb,
                                            const BufferedImageRequestInfo& request) {
    const auto dataType = createName(fbb, request.dataType);
    const auto values = createNumbers(fbb, request.values);
    fb::BufferedImageRequestInfoBuilder table(fbb);
    // The order of the add calls shapes the byte layout only. Readers find each field through the
    // table's vtable, so reordering these lines changes the bytes but not the message.
    table.add_dataType(dataType);
    table.add_firstFlag(request.firstFlag);
    table.add_secondFlag(request.secondFlag);
    table.add_values(values);
    return table.Finish();
}

void unpack(const fb::BufferedImageRequestInfo& wire, BufferedImageRequestInfo& request) {
    request.dataType = readName<DataType>(wire.dataType());
    request.firstFlag = wire.firstFlag();
    request.secondFlag = wire.secondFlag();
    readNumbers(wire.values(), request.values);
}

Offset<fb::test_Run> create(FlatBufferBuilder& fbb, const test::Run& run) {
    const auto type = createName(fbb, run.type);
    const auto arguments = createNumbers(fbb, run.arguments);
    fb::test_RunBuilder table(fbb);
    table.add_type(type);
    table.add_arguments(arguments);
    return table.Finish();
}

void unpack(const fb::test_Run& wire, test::Run& run) {
    run.type = readName<test::Type>(wire.type());
    readNumbers(wire.arguments(), run.arguments);
}

Offset<fb::test_Result> create(FlatBufferBuilder& fbb, const test::Result& result) {
    const auto type = createName(fbb, result.type);
    const auto status = createName(fbb, result.status);
    const auto message = createText(fbb, result.message);
    fb::test_ResultBuilder table(fbb);
    table.add_type(type);
    table.add_status(status);
    table.add_message(message);
    return table.Finish();
}

void unpack(const fb::test_Result& wire, test::Result& result) {
    result.type = readName<test::Type>(wire.type());
    // Type and status are both plain strings on the wire, so the template argument alone decides
    // which enumeration a name is looked up in.
    result.status = readName<test::Status>(wire.status());
    result.message = readText(wire.message());
}

Offset<fb::test_Elements> create(FlatBufferBuilder& fbb, const test::Elements& elements) {
    // values and codes are two independent vectors; nothing here requires them to have equal
    // lengths.
    const auto values = createNumbers(fbb, elements.values);
    const auto codes = createNumbers(fbb, elements.codes);
    fb::test_ElementsBuilder table(fbb);
    table.add_values(values);
    table.add_codes(codes);
    table.add_flag(elements.flag);
    return table.Finish();
}

void unpack(const fb::test_Elements& wire, test::Elements& elements) {
    readNumbers(wire.values(), elements.values);
    readNumbers(wire.codes(), elements.codes);
    elements.flag = wire.flag();
}

QOV_WIRE_MESSAGE(RawDataRequestInfo)
QOV_WIRE_MESSAGE(RawDataResponseInfo)
QOV_WIRE_MESSAGE(BufferedImageRequestInfo)
QOV_WIRE_MESSAGE(test::Run)
QOV_WIRE_MESSAGE(test::Result)
QOV_WIRE_MESSAGE(test::Elements)

} // namespace qov::comm
