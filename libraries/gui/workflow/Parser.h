#pragma once

// What background parsing needs of the parser service: one request per kind of preset file,
// each a list of YAML texts merged in order, answered later through a future. The real
// service stands behind it by default; tests put a scripted one in its place.

#include "core/parameter/ParseService.h"
#include "gui/workflow/ParsedPtrs.h"

#include <memory>
#include <string>
#include <vector>

namespace qov::workflow {

class Parser {
public:
    using Error = ParseService::Error;
    template <class T>
    using Result = ParseService::Result<T>;

    virtual ~Parser() = default;

    virtual Result<meta::Producer<sequence::Script>> script(std::vector<std::string>&& texts) = 0;
    virtual Result<meta::Producer<sequence::Sequences>>
    sequences(std::vector<std::string>&& texts) = 0;
    virtual Result<meta::Producer<sequence::Blocks>> blocks(std::vector<std::string>&& texts) = 0;
    virtual Result<Probe> probe(std::vector<std::string>&& texts) = 0;
    virtual Result<parameter::Definitions> parameters(std::vector<std::string>&& texts) = 0;
};

/// The parser service with its four worker threads, joined when the parser is destroyed.
std::unique_ptr<Parser> makeServiceParser();

} // namespace qov::workflow
