#pragma once

// The nine hardware tables of one scanner, brought up to date together from a script, its
// sequences, a probe, the user's gain controls and the parameter map.
//
//   Tables tables;
//   tables.build(script, sequences, probe, controls, parameters); // throws std::runtime_error
//   const ProcessOutput& streams = tables.processOutput();
//
// A build runs only the builders whose inputs (or the outputs of earlier builders that they
// consume) changed since the last successful build. Rebuilt tables are built into copies and
// swapped in when every step has succeeded, so a failed build leaves the tables, the state,
// `probe()` and `processOutput()` as they were. Not synchronised: the owner serialises
// `build` and every read.

#include "core/enums/types/DriverEnums.h"
#include "core/enums/types/TableEnums.h"
#include "core/parameter/Map.h"

#include <memory>
#include <vector>

namespace qov {
struct Probe;
struct UserControlsCalc;
} // namespace qov

namespace qov::sequence {
struct Script;
struct Sequences;
} // namespace qov::sequence

namespace qov::table {

class Table;
class Apodization;
class Element;
class Processor;
class Sequence;
class TGC;
class DTGC;
class Sasb;
class WallFilter;
class Jpeg;
struct BuildState;
struct ProcessOutput;

class Tables {
public:
    Tables();
    ~Tables();
    Tables(const Tables&) = delete;
    Tables& operator=(const Tables&) = delete;

    /// Rebuilds what the inputs require. Throws "Cannot build tables without a scanner an
    /// script" for a null input, and otherwise the failing step's error, prefixed by
    /// "needsRebuild: The <kind>: " or "buildOne: <kind>: ".
    void build(std::shared_ptr<const sequence::Script> script,
               std::shared_ptr<const sequence::Sequences> sequences,
               std::shared_ptr<const Probe> probe, std::shared_ptr<const UserControlsCalc> controls,
               std::shared_ptr<const parameter::Map> parameters);

    /// The process output of the last successful build, or a shared default one before it.
    const ProcessOutput& processOutput() const;
    /// The probe of the last successful build; empty before it.
    std::shared_ptr<const Probe> probe() const;
    /// The record of the last successful build; null before it.
    const BuildState* state() const;
    /// The kinds that the last successful build rebuilt, in build order.
    const std::vector<TableType>& rebuilt() const;

    /// The table that fills scanner memory `block`; throws std::runtime_error for a memory
    /// that no table fills.
    Table& table(driver::Block block);
    const Table& table(driver::Block block) const;

    const Apodization& apodization() const;
    const Element& element() const;
    const Processor& processor() const;
    const Sequence& sequence() const;
    const TGC& tgc() const;
    const DTGC& dtgc() const;
    const Sasb& sasb() const;
    const WallFilter& wallFilter() const;
    const Jpeg& jpeg() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace qov::table
