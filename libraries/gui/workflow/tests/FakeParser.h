/*
 * Lets a test decide when and how each parse job ends. The overrides all pass their texts to one
 * template, which files a request in a State shared with the test and returns a future. Settings
 * in the State are read when a job is submitted, so a test sets them beforehand. It can then take
 * the requests, answer them in any order, and ask which texts a record was made from.
 */
#pragma once

// A scripted parser for the parse coordinator's tests: it records every request with its
// texts and answers with an empty record of the kind (or the merge's error for an empty
// list), at once or when the test says so.

#include "gui/workflow/Parser.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qov::test {

class FakeParser : public workflow::Parser {
public:
    struct Request {
        ParserSection kind;
        std::vector<std::string> texts;
        /// Answers the request: with a record, or with this error when not empty.
        std::function<void(const std::string& error)> answer;
    };

    struct State {
        std::mutex mutex;
        // When false, a job stays pending until the test calls its answer.
        bool answerAtOnce = true;
        std::vector<Request> requests;
        /// The texts each answered record was made from.
        std::map<const void*, std::vector<std::string>> textsOf;
        /// Answers these kinds with this error instead of a record.
        std::map<ParserSection, std::string> failures;

        // Hands over the requests and leaves the list empty, so the next take or count sees only
        // later ones.
        std::vector<Request> take() {
            const std::lock_guard<std::mutex> lock(mutex);
            return std::exchange(requests, {});
        }
        std::size_t count() {
            const std::lock_guard<std::mutex> lock(mutex);
            return requests.size();
        }
        std::vector<std::string> texts(const void* record) {
            const std::lock_guard<std::mutex> lock(mutex);
            const auto found = textsOf.find(record);
            // An address that no answer has filed yields an empty list rather than an error.
            return found == textsOf.end() ? std::vector<std::string>{} : found->second;
        }
    };

    explicit FakeParser(std::shared_ptr<State> state) : state_(std::move(state)) {}

    Result<meta::Producer<sequence::Script>> script(std::vector<std::string>&& t) override {
        return request<meta::Producer<sequence::Script>>(ParserSection::script, std::move(t));
    }
    Result<meta::Producer<sequence::Sequences>> sequences(std::vector<std::string>&& t) override {
        return request<meta::Producer<sequence::Sequences>>(ParserSection::sequences, std::move(t));
    }
    Result<meta::Producer<sequence::Blocks>> blocks(std::vector<std::string>&& t) override {
        return request<meta::Producer<sequence::Blocks>>(ParserSection::blocks, std::move(t));
    }
    Result<Probe> probe(std::vector<std::string>&& t) override {
        return request<Probe>(ParserSection::probe, std::move(t));
    }
    Result<parameter::Definitions> parameters(std::vector<std::string>&& t) override {
        return request<parameter::Definitions>(ParserSection::parameters, std::move(t));
    }

private:
    // Files the job and returns its future, which is already settled when answers are given at
    // once. The request is filed in either case, so take also works for jobs that have been
    // answered.
    template <class T>
    Result<T> request(ParserSection kind, std::vector<std::string>&& texts) {
        const Promise<Error, T> promise;
        // The State stores the closures that capture this pointer; a shared one would form a cycle
        // and keep the State alive for good.
        std::weak_ptr<State> weak = state_;
        auto answer = [promise, kind, texts, weak](const std::string& error) {
            if (!error.empty()) {
                promise.setError({kind, error});
                return;
            }
            auto record = std::make_shared<const T>();
            if (const auto state = weak.lock()) {
                // The texts are filed before the promise is set, so whoever receives the record
                // can already look them up. The lock ends with this block, leaving the mutex free
                // while the promise runs its continuations.
                const std::lock_guard<std::mutex> lock(state->mutex);
                state->textsOf[record.get()] = texts;
            }
            promise.setValue(record);
        };
        std::string failure;
        bool atOnce = false;
        {
            const std::lock_guard<std::mutex> lock(state_->mutex);
            const auto found = state_->failures.find(kind);
            // An empty list takes precedence over a scripted failure of the same kind.
            failure = texts.empty() ? "Cannot parse and merge YAML from empty list"
                      : found != state_->failures.end() ? found->second
                                                        : std::string();
            atOnce = state_->answerAtOnce;
            // The failure is fixed at submission: answer("") ends the job with it, or with a
            // record if there is none, while answer("x") fails the job with x.
            state_->requests.push_back({kind, texts, [answer, failure](const std::string& e) {
                                            answer(e.empty() ? failure : e);
                                        }});
        }
        // Must stay outside the locked block: answer locks the same mutex, which is not recursive.
        if (atOnce) {
            answer(failure);
        }
        return promise.future();
    }

    std::shared_ptr<State> state_;
};

} // namespace qov::test
