// libFuzzer entry for the worklist answers of a DICOM peer. The input's first byte picks the
// transfer syntax the association agreed on; the rest is one response's dataset, read by
// DCMTK from a buffer as the network layer reads it, then mapped to the exam's fields.

#include "gui/dicom/WorklistFields.h"

#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcistrmb.h>
#include <dcmtk/dcmdata/dcxfer.h>
#include <dcmtk/oflog/oflog.h>

#include <cstddef>
#include <cstdint>

namespace {

constexpr E_TransferSyntax syntaxes[] = {EXS_LittleEndianImplicit, EXS_LittleEndianExplicit,
                                         EXS_BigEndianExplicit};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // DCMTK's own warnings about damaged data would drown the fuzzer's output.
    OFLog::configure(OFLogger::FATAL_LOG_LEVEL);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const E_TransferSyntax syntax = syntaxes[data[0] % 3];
    DcmInputBufferStream stream;
    stream.setBuffer(data + 1, static_cast<offile_off_t>(size - 1));
    stream.setEos();
    DcmDataset dataset;
    dataset.transferInit();
    const OFCondition read = dataset.read(stream, syntax);
    dataset.transferEnd();
    if (read.good()) {
        (void)qov::dicom::worklistFields(dataset);
    }
    return 0;
}
