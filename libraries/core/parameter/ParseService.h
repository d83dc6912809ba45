#pragma once

// Decodes the YAML of a workflow's streams and probe on four worker threads. Each section merges
// its list of texts (or files) into one document and decodes it; the last good result of each
// section is kept with its inputs, and a request with equal inputs gets that same object.

#include "core/enums/types/ParserEnums.h"
#include "core/meta/Producer.h"
#include "core/parameter/Definitions.h"
#include "core/probe/Probe.h"
#include "core/sequence/Blocks.h"
#include "core/sequence/Script.h"
#include "core/sequence/Sequences.h"
#include "core/thread/Promise.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qov {

class ParseService {
public:
    /// The section of a failed request and the text of what stopped it.
    using Error = std::pair<ParserSection, std::string>;
    template <class T>
    using Result = Future<Error, T>;

    static std::unique_ptr<ParseService> create();

    ParseService();
    /// Queued requests still complete before the destructor returns.
    ~ParseService();
    ParseService(const ParseService&) = delete;
    ParseService& operator=(const ParseService&) = delete;

    // `list` holds YAML texts when `fromText`, else paths of YAML files, in merge order.
    // Requests never block and never throw: failures arrive through the future.
    Result<meta::Producer<sequence::Script>> requestScript(std::vector<std::string>&& list,
                                                           bool fromText);
    Result<meta::Producer<sequence::Sequences>> requestSequences(std::vector<std::string>&& list,
                                                                 bool fromText);
    Result<meta::Producer<sequence::Blocks>> requestBlocks(std::vector<std::string>&& list,
                                                           bool fromText);
    Result<parameter::Definitions> requestDefinitions(std::vector<std::string>&& list,
                                                      bool fromText);
    /// A model's definition, then its adapter's, merged.
    Result<Probe> requestProbe(std::vector<std::string>&& list, bool fromText);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace qov
