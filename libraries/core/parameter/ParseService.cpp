/*
 * Turns lists of YAML texts or files into decoded objects on a worker pool and hands each result
 * back through a future. The public request methods differ in strand, cache, section tag and
 * decode function, and pass these to one shared template, which posts a job and returns its
 * future. The job compares its inputs with the section's cache, merges and decodes on a mismatch,
 * then fulfils the promise. Each cache is reached solely from its section's strand, so it needs no
 * lock.
 */
#include "core/parameter/ParseService.h"

#include "core/parameter/DefinitionsFile.h"
#include "core/probe/Parse.h"
#include "core/sequence/Blocks.h"
#include "core/sequence/Script.h"
#include "core/sequence/Sequences.h"
#include "core/thread/ThreadPool.h"
#include "core/util/YamlMerge.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/optional/optional.hpp>
#include <yaml-cpp/yaml.h>

#include <exception>

namespace qov {

namespace {

using Inputs = std::shared_ptr<const std::vector<std::string>>;

/// The last good result of one section and what it was made from. Touched only by the
/// section's jobs, which its strand runs one at a time.
template <class T>
struct SectionCache {
    // Unset until the first success; an unset optional equals neither true nor false, so it cannot
    // match.
    boost::optional<bool> fromText;
    Inputs inputs;
    std::shared_ptr<const T> result;

    // Order and mode count: {"a", "b"} does not match {"b", "a"}, nor the same strings taken as
    // texts instead of paths. For files the paths are compared, not the contents.
    bool matches(const Inputs& list, bool texts) const {
        return result && fromText == texts && inputs && (inputs == list || *inputs == *list);
    }
};

using Strand = boost::asio::strand<boost::asio::io_context::executor_type>;

} // namespace

struct ParseService::Impl {
    // Declared first so that they go last: the pool below drains every queued job, and
    // jobs write these caches.
    SectionCache<meta::Producer<sequence::Script>> script;
    SectionCache<meta::Producer<sequence::Sequences>> sequences;
    SectionCache<meta::Producer<sequence::Blocks>> blocks;
    SectionCache<parameter::Definitions> definitions;
    SectionCache<Probe> probe;

    // Four threads serve five strands, so with a job pending in every section one of them waits
    // for a free thread.
    ThreadPool pool{4};
    // Queued jobs keep their strand's state alive, so the strands may go before the pool.
    Strand scriptStrand = boost::asio::make_strand(pool.context());
    Strand sequencesStrand = boost::asio::make_strand(pool.context());
    Strand blocksStrand = boost::asio::make_strand(pool.context());
    Strand definitionsStrand = boost::asio::make_strand(pool.context());
    Strand probeStrand = boost::asio::make_strand(pool.context());

    // `decode` may run after this returns, so it must own whatever it needs; `cache` is held by
    // reference and must belong to the same section as `strand`.
    template <class T, class Decode>
    static Result<T> request(Strand& strand, SectionCache<T>& cache, ParserSection section,
                             std::vector<std::string>&& list, bool fromText, Decode decode) {
        const Promise<Error, T> promise;
        // Shared so that the job and, after a success, the cache hold one vector without copying
        // the strings.
        Inputs inputs = std::make_shared<const std::vector<std::string>>(std::move(list));
        boost::asio::post(
            strand, [&cache, section, inputs = std::move(inputs), fromText, promise, decode]() {
                boost::optional<Error> error;
                try {
                    if (!cache.matches(inputs, fromText)) {
                        const YAML::Node document =
                            fromText ? parseAndMergeYaml(*inputs) : loadAndMergeYamlFiles(*inputs);
                        auto result = std::make_shared<const T>(decode(document));
                        // Reached only once merging and decoding have succeeded: after a failure
                        // the old result and its inputs stay paired, a request for those inputs
                        // still hits, and a repeat of the failing list is decoded again.
                        cache.result = std::move(result);
                        cache.fromText = fromText;
                        cache.inputs = inputs;
                    }
                } catch (const std::exception& e) {
                    error = Error{section, e.what()};
                } catch (...) {
                    error = Error{section, "Unknown error"};
                }
                // Outside the handlers: a continuation that throws must not turn a delivered
                // result into an error as well.
                if (error) {
                    promise.setError(std::move(*error));
                } else {
                    // A hit and a fresh decode both end here, still on the strand, so no later job
                    // can replace the result before it is handed over.
                    promise.setValue(cache.result);
                }
            });
        return promise.future();
    }
};

std::unique_ptr<ParseService> ParseService::create() {
    return std::make_unique<ParseService>();
}

ParseService::ParseService() : impl_(std::make_unique<Impl>()) {}

// Defaulted here, where Impl is complete, as deleting it through unique_ptr requires.
ParseService::~ParseService() = default;

auto ParseService::requestScript(std::vector<std::string>&& list, bool fromText)
    -> Result<meta::Producer<sequence::Script>> {
    return Impl::request(impl_->scriptStrand, impl_->script, ParserSection::script, std::move(list),
                         fromText,
                         [](const YAML::Node& node) { return sequence::parseScript(node); });
}

auto ParseService::requestSequences(std::vector<std::string>&& list, bool fromText)
    -> Result<meta::Producer<sequence::Sequences>> {
    return Impl::request(impl_->sequencesStrand, impl_->sequences, ParserSection::sequences,
                         std::move(list), fromText,
                         [](const YAML::Node& node) { return sequence::parseSequences(node); });
}

auto ParseService::requestBlocks(std::vector<std::string>&& list, bool fromText)
    -> Result<meta::Producer<sequence::Blocks>> {
    return Impl::request(impl_->blocksStrand, impl_->blocks, ParserSection::blocks, std::move(list),
                         fromText,
                         [](const YAML::Node& node) { return sequence::parseBlocks(node); });
}

auto ParseService::requestDefinitions(std::vector<std::string>&& list, bool fromText)
    -> Result<parameter::Definitions> {
    return Impl::request(impl_->definitionsStrand, impl_->definitions, ParserSection::parameters,
                         std::move(list), fromText,
                         [](const YAML::Node& node) { return parameter::parseDefinitions(node); });
}

auto ParseService::requestProbe(std::vector<std::string>&& list, bool fromText) -> Result<Probe> {
    return Impl::request(impl_->probeStrand, impl_->probe, ParserSection::probe, std::move(list),
                         fromText, [](const YAML::Node& node) { return probe::parseProbe(node); });
}

} // namespace qov
