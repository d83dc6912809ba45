/*
 * Pairs the raw-data and buffered-image requests, the raw-data reply and the test messages with
 * their FlatBuffers tables. A create writes its object through the builder, the unpack beside it
 * fills a caller's object from the table, and the argument types alone pick the overload.
 */
#pragma once

#include "core/wire/RawData.h"
#include "core/wire/Test.h"
#include "core/wire/data_generated.h"
#include "core/wire/detail/Codec.h"

namespace qov::comm {

// The returned offset has meaning only in the buffer this builder is filling, so the enclosing
// table has to be built with the same builder.
Offset<fb::RawDataRequestInfo> create(FlatBufferBuilder& fbb, const RawDataRequestInfo& request);
void unpack(const fb::RawDataRequestInfo& wire, RawDataRequestInfo& request);
Offset<fb::RawDataResponseInfo> create(FlatBufferBuilder& fbb, const RawDataResponseInfo& reply);
void unpack(const fb::RawDataResponseInfo& wire, RawDataResponseInfo& reply);
Offset<fb::BufferedImageRequestInfo> create(FlatBufferBuilder& fbb,
                                            const BufferedImageRequestInfo& request);
void unpack(const fb::BufferedImageRequestInfo& wire, BufferedImageRequestInfo& request);
Offset<fb::test_Run> create(FlatBufferBuilder& fbb, const test::Run& run);
void unpack(const fb::test_Run& wire, test::Run& run);
Offset<fb::test_Result> create(FlatBufferBuilder& fbb, const test::Result& result);
void unpack(const fb::test_Result& wire, test::Result& result);
Offset<fb::test_Elements> create(FlatBufferBuilder& fbb, const test::Elements& elements);
void unpack(const fb::test_Elements& wire, test::Elements& elements);

QOV_WIRE_TABLE(RawDataRequestInfo, fb::RawDataRequestInfo)
QOV_WIRE_TABLE(RawDataResponseInfo, fb::RawDataResponseInfo)
QOV_WIRE_TABLE(BufferedImageRequestInfo, fb::BufferedImageRequestInfo)
QOV_WIRE_TABLE(test::Run, fb::test_Run)
QOV_WIRE_TABLE(test::Result, fb::test_Result)
QOV_WIRE_TABLE(test::Elements, fb::test_Elements)

} // namespace qov::comm
