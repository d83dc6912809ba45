#pragma once

// The record of one table build: the five inputs it was made from and what each builder
// returned, so that the next build can tell which tables an input change reaches.

#include "core/parameter/Map.h"
#include "core/table/ProcessOutput.h"
#include "core/table/SequenceOutput.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace qov {
struct Probe;
struct UserControlsCalc;
} // namespace qov

namespace qov::sequence {
struct Script;
struct Sequences;
} // namespace qov::sequence

namespace qov::table {

using CurveIndices = std::map<std::string, std::int32_t>;

struct BuildState {
    CurveIndices apodizationCurves;
    CurveIndices tgcCurves;
    CurveIndices dtgcCurves;
    CurveIndices wallFilters;
    std::map<std::string, SequenceOutput> sequenceOutputs;
    ProcessOutput processOutput;

    std::shared_ptr<const sequence::Script> script;
    std::shared_ptr<const sequence::Sequences> sequences;
    std::shared_ptr<const Probe> probe;
    std::shared_ptr<const UserControlsCalc> controls;
    std::shared_ptr<const parameter::Map> parameters;
};

} // namespace qov::table
