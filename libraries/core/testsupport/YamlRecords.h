#pragma once

// Reading and writing records (image descriptions, script sections) as YAML text in tests.

#include "core/meta/Codec.h"

#include <yaml-cpp/yaml.h>

#include <string>

namespace qov::test {

template <class T>
T decodeYaml(const std::string& text) {
    T value{};
    meta::decodeRecord<T>(value, YAML::Load(text), nullptr);
    return value;
}

/// The message of the error that reading the text raises, or "" when it reads.
template <class T>
std::string decodeError(const std::string& text) {
    try {
        decodeYaml<T>(text);
    } catch (const std::exception& error) {
        return error.what();
    }
    return "";
}

/// The record written as YAML text, with the equations of the tree when one is given.
template <class T>
std::string encodeYaml(const T& value, const meta::FetchNode* tree = nullptr) {
    YAML::Node node;
    meta::encodeRecord(node, value, tree);
    YAML::Emitter out;
    out << node;
    return out.c_str();
}

/// The message of the error that evaluating the equations raises, or "" when they evaluate.
template <class T>
std::string produceError(const meta::Producer<T>& producer, const meta::Inputs& inputs) {
    try {
        producer.produce(inputs);
    } catch (const std::exception& error) {
        return error.what();
    }
    return "";
}

} // namespace qov::test
