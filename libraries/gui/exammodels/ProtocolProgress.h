#pragma once

// Which steps of a protocol the labels of captures already taken mark as done: a pure
// function over the stored label texts, shared by the protocol checklist and the fuzzer.

#include "gui/cloud/records/Protocol.h"

#include <QStringList>

#include <utility>
#include <vector>

namespace qov::model {

struct ProtocolProgress {
    /// (pass, step), counted from 0, in order; a step labelled twice is listed twice.
    std::vector<std::pair<int, int>> done;
    /// Labels that named a pass above the limit.
    int beyond = 0;
};

/// Labels "<prefix><pass> <step label>" (the prefix matched literally) mark a step done;
/// passes above `passLimit` are counted in `beyond` and otherwise ignored.
ProtocolProgress protocolProgress(const cloud::Protocol& protocol, const QStringList& labels,
                                  int passLimit);

} // namespace qov::model
