/*
 * Forwards the five parse requests of the Parser interface to one ParseService, so that calling
 * code depends on the interface alone. Every text list is moved through to the service, and its
 * result object is handed back untouched, so waiting and error handling stay with the caller.
 */
#include "gui/workflow/Parser.h"

namespace qov::workflow {
namespace {

class ServiceParser final : public Parser {
public:
    Result<meta::Producer<sequence::Script>> script(std::vector<std::string>&& texts) override {
        return service_->requestScript(std::move(texts), true);
    }
    Result<meta::Producer<sequence::Sequences>>
    sequences(std::vector<std::string>&& texts) override {
        return service_->requestSequences(std::move(texts), true);
    }
    Result<meta::Producer<sequence::Blocks>> blocks(std::vector<std::string>&& texts) override {
        return service_->requestBlocks(std::move(texts), true);
    }
    Result<Probe> probe(std::vector<std::string>&& texts) override {
        return service_->requestProbe(std::move(texts), true);
    }
    Result<parameter::Definitions> parameters(std::vector<std::string>&& texts) override {
        return service_->requestDefinitions(std::move(texts), true);
    }

private:
    // Created together with the parser and owned by it alone, so the service is destroyed when the
    // parser is.
    std::unique_ptr<ParseService> service_ = ParseService::create();
};

} // namespace

std::unique_ptr<Parser> makeServiceParser() {
    return std::make_unique<ServiceParser>();
}

} // namespace qov::workflow
