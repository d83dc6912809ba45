// libFuzzer entry for restoring a protocol's progress from the labels of an exam's stored
// captures. The input gives the protocol as the cloud sent it (the count of step labels in
// its first byte, then one step label per line, then the pass prefix's line) and then the
// capture labels, one per line; the limit of passes is the number of labels, as the capture
// count bounds it. The steps found lie within the protocol, and the checklist made from them
// holds no more passes than the limit allows.

#include "Input.h"
#include "gui/exammodels/Protocol.h"
#include "gui/exammodels/ProtocolProgress.h"

#include <QStringList>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

using namespace qov;

void check(bool holds) {
    if (!holds) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    cloud::Protocol protocol;
    const int steps = in.byte() % 8;
    for (int i = 0; i < steps; ++i) {
        protocol.labels.push_back(QString::fromUtf8(in.line()));
    }
    protocol.prefix = QString::fromUtf8(in.line());
    QStringList labels;
    while (!in.empty()) {
        labels << QString::fromUtf8(in.line());
    }
    const int limit = labels.size();

    const model::ProtocolProgress progress = model::protocolProgress(protocol, labels, limit);
    check(std::is_sorted(progress.done.begin(), progress.done.end()));
    check(progress.beyond >= 0 && progress.beyond <= limit);
    for (const auto& [pass, step] : progress.done) {
        check(pass >= 0 && pass < limit);
        check(step >= 0 && step < steps);
    }

    model::ProtocolItems items;
    items.setRowPrototype(protocol);
    items.restoreProgressionFromLabels(labels, limit);
    // The passes named, and the next one to work on.
    check(items.rowCount() <= limit + 1);
    return 0;
}
