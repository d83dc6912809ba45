#pragma once

// The shared pointers to parsed preset records that workflow signals carry, declared without
// the records themselves so that headers naming them stay cheap to compile.

#include <memory>

namespace qov {

struct Probe;

namespace meta {
template <class T>
struct Producer;
} // namespace meta

namespace sequence {
struct Script;
struct Sequences;
struct Blocks;
} // namespace sequence

namespace parameter {
struct Definitions;
} // namespace parameter

using ScriptPrdPtr = std::shared_ptr<const meta::Producer<sequence::Script>>;
using SequencesPrdPtr = std::shared_ptr<const meta::Producer<sequence::Sequences>>;
using BlocksPrdPtr = std::shared_ptr<const meta::Producer<sequence::Blocks>>;
using ProbePtr = std::shared_ptr<const Probe>;
using VariablesPtr = std::shared_ptr<const parameter::Definitions>;

} // namespace qov
