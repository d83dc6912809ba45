/*
 * Runs YAML texts through the parse service and checks what its futures deliver: a shared result,
 * or an error made of a section and a message. The blocking helper wait() turns each asynchronous
 * delivery into a plain value the tests can compare. Comparing the shared pointers tells whether a
 * cached object was handed out again, and comparing what they point to tells whether the content
 * is equal. Each test creates its own service, so no cached result carries over from one test to
 * the next.
 */
#include "core/parameter/ParseService.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <string>
#include <vector>

namespace qov {
namespace {

using Error = ParseService::Error;
using parameter::Definitions;

/// Waits for one future and hands back what it delivered.
template <class T>
struct Outcome {
    // Empty on success. Otherwise first holds the parser section and second the message.
    boost::optional<Error> error;
    std::shared_ptr<const T> value;
};

// The continuation captures the local promise by reference, so this function must not return
// before the delivery. The blocking get() at the end holds it there, and a future that never
// delivers would hang the test.
template <class T>
Outcome<T> wait(const ParseService::Result<T>& future) {
    std::promise<Outcome<T>> done;
    future.then([&](boost::optional<Error> error, std::shared_ptr<const T> value) {
        done.set_value({std::move(error), std::move(value)});
    });
    return done.get_future().get();
}

// Ends inside the params map with a newline, so a further line indented by two spaces adds another
// parameter.
const std::string general = "params:\n  pwBlankTime: 10ms\n";
const std::string cardiac =
    "params:\n  pwPrf: 4kHz\ndefinitions:\n  - {id: pwPrf, description: PW PRF}\n";

TEST(ParseService, EqualListsShareOneResult) {
    const auto service = ParseService::create();
    const auto first = wait(service->requestDefinitions({general, cardiac}, true));
    ASSERT_FALSE(first.error);
    // One parameter comes from each text, pwBlankTime and pwPrf, while only the second text has a
    // definition.
    EXPECT_EQ(first.value->params.size(), 2u);
    EXPECT_EQ(first.value->definitions.size(), 1u);

    const auto again = wait(service->requestDefinitions({general, cardiac}, true));
    EXPECT_EQ(again.value, first.value) << "the cached object, not a copy";

    // The order of the list counts when looking for a cached result: the swapped list gives a new
    // object, though its content is equal because the two texts share no parameter.
    const auto reordered = wait(service->requestDefinitions({cardiac, general}, true));
    ASSERT_TRUE(reordered.value);
    EXPECT_NE(reordered.value, first.value);
    EXPECT_EQ(*reordered.value, *first.value);

    const auto asPaths = wait(service->requestDefinitions({cardiac, general}, false));
    ASSERT_TRUE(asPaths.error) << "texts taken as paths are loaded again, and fail";
    EXPECT_EQ(asPaths.error->first, ParserSection::parameters);

    const auto cached = wait(service->requestDefinitions({cardiac, general}, true));
    EXPECT_EQ(cached.value, reordered.value) << "a failure keeps the cache";
}

TEST(ParseService, FailuresNameTheirSection) {
    const auto service = ParseService::create();
    // An empty list is reported as an error, not as an empty result.
    const auto empty = wait(service->requestDefinitions({}, true));
    ASSERT_TRUE(empty.error);
    EXPECT_EQ(*empty.error,
              Error(ParserSection::parameters, "Cannot parse and merge YAML from empty list"));

    // Both texts set pwBlankTime, and a repeated key cannot be merged even when the values agree.
    // Searching backwards from position 0 can only match at the very start, so the check is
    // "begins with".
    const auto conflict = wait(service->requestDefinitions({general, general}, true));
    ASSERT_TRUE(conflict.error);
    EXPECT_EQ(conflict.error->second.rfind("Cannot merge YAML", 0), 0u) << conflict.error->second;

    // Well-formed YAML with a top-level key that definitions do not accept, so the error names the
    // node and the valid tags.
    const auto schema = wait(service->requestDefinitions({"contexts: []"}, true));
    ASSERT_TRUE(schema.error);
    EXPECT_EQ(schema.error->second,
              "Node 'contexts': Unexpected node, valid tags are: 'params', 'definitions'");

    // The section follows from the kind of request, whether the text is broken YAML, has the wrong
    // shape or is missing altogether.
    EXPECT_EQ(wait(service->requestSequences({"[unclosed"}, true)).error->first,
              ParserSection::sequences);
    EXPECT_EQ(wait(service->requestScript({"a: b"}, true)).error->first, ParserSection::script);
    EXPECT_EQ(wait(service->requestBlocks({}, true)).error->first, ParserSection::blocks);
}

TEST(ParseService, ProbeDefinitionWithItsAdapter) {
    const std::string definition =
        "geometry: {type: curved, elements: 64, pitch: 400 µm, radius: 20 mm, "
        "lensthickness: 1 mm}\n"
        "capabilities: {default line density: 64, tx-channels: 32, rx-channels: 32, "
        "nbeamformers: 2, tx-clock-freq: 80 MHz, rx-clock-freq: 40 MHz, hardware: v1}\n"
        "stackinfo: {elevationHeight: 5 mm, elevationFocus: 30 mm, center-freq: 5 MHz, "
        "low-range-freq: 3 MHz, upper-range-freq: 7 MHz}\n";
    const std::string adapter = "adapter: {type: linear, thickness: 2 mm, width: 30 mm}\n";
    const auto service = ParseService::create();
    // Definition and adapter arrive as two texts and end up in one probe.
    const auto fitted = wait(service->requestProbe({definition, adapter}, true));
    ASSERT_FALSE(fitted.error) << fitted.error->second;
    EXPECT_EQ(fitted.value->geometry.type, probe::Type::curved);
    ASSERT_TRUE(fitted.value->adapter);
    EXPECT_DOUBLE_EQ(fitted.value->adapter->width, 30.0);
    EXPECT_EQ(wait(service->requestProbe({definition, adapter}, true)).value, fitted.value);

    // Only the width differs from the fitted adapter, one above the limit of 300. The message
    // lists the nodes from the outside in.
    const auto outOfRange = wait(service->requestProbe(
        {definition, "adapter: {type: linear, thickness: 2 mm, width: 301 mm}\n"}, true));
    ASSERT_TRUE(outOfRange.error);
    EXPECT_EQ(*outOfRange.error,
              Error(ParserSection::probe, "Node 'adapter': Node 'width': Value 301 for width "
                                          "is greater than max of 300"));
    EXPECT_EQ(wait(service->requestProbe({definition, adapter}, true)).value, fitted.value);
}

TEST(ParseService, QueuedJobsFinishBeforeTheDestructorReturns) {
    std::mutex mutex;
    int delivered = 0;
    {
        const auto service = ParseService::create();
        for (int i = 0; i < 20; ++i) {
            // Each number adds its own parameter, such as n3 for i = 3, so no two lists are equal
            // and no job can be answered from the cache.
            service->requestDefinitions({general + "  n" + std::to_string(i) + ": 1\n"}, true)
                .then([&](boost::optional<Error> error, std::shared_ptr<const Definitions> value) {
                    EXPECT_FALSE(error);
                    EXPECT_TRUE(value);
                    // Continuations may run on another thread than the test, so the counter is
                    // guarded. It is declared outside the inner scope to outlive the service.
                    const std::lock_guard<std::mutex> lock(mutex);
                    ++delivered;
                });
        }
    }
    // Read without the lock, because the service is gone by now and no continuation may still be
    // running.
    EXPECT_EQ(delivered, 20);
}

TEST(ParseService, RequestsOfOneSectionRunOneAfterTheOther) {
    // Submitted back to back: each job sees the cache the one before it left, so all share
    // the first result.
    const auto service = ParseService::create();
    // All ten requests are queued before the first wait, so the later ones are submitted while the
    // first may still be unparsed. Sharing then has to be decided when a job runs, not when it is
    // requested.
    std::vector<ParseService::Result<Definitions>> futures;
    for (int i = 0; i < 10; ++i) {
        futures.push_back(service->requestDefinitions({general, cardiac}, true));
    }
    const auto first = wait(futures.front());
    ASSERT_TRUE(first.value);
    // A future delivers to one continuation: the first has had its turn.
    for (std::size_t i = 1; i < futures.size(); ++i) {
        EXPECT_EQ(wait(futures[i]).value, first.value);
    }
}

} // namespace
} // namespace qov
