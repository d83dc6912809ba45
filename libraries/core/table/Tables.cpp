#include "core/table/Tables.h"

#include "core/table/BuildState.h"

#include <stdexcept>

// First cut: the interface compiles and answers as before any build; the builders are
// wired in once their tables exist.

namespace qov::table {

struct Tables::Impl {
    std::unique_ptr<BuildState> state;
    std::vector<TableType> rebuilt;
};

namespace {

[[noreturn]] void notYet() {
    throw std::logic_error("Hardware tables are not available in this build");
}

} // namespace

Tables::Tables() : impl_(std::make_unique<Impl>()) {}
Tables::~Tables() = default;

void Tables::build(std::shared_ptr<const sequence::Script> script,
                   std::shared_ptr<const sequence::Sequences> sequences,
                   std::shared_ptr<const Probe> probe, std::shared_ptr<const UserControlsCalc>,
                   std::shared_ptr<const parameter::Map>) {
    if (!script || !sequences || !probe) {
        throw std::runtime_error("Cannot build tables without a scanner an script");
    }
    notYet();
}

const ProcessOutput& Tables::processOutput() const {
    static const ProcessOutput none;
    return impl_->state ? impl_->state->processOutput : none;
}

std::shared_ptr<const Probe> Tables::probe() const {
    return impl_->state ? impl_->state->probe : nullptr;
}

const BuildState* Tables::state() const {
    return impl_->state.get();
}

const std::vector<TableType>& Tables::rebuilt() const {
    return impl_->rebuilt;
}

Table& Tables::table(driver::Block) {
    notYet();
}
const Table& Tables::table(driver::Block) const {
    notYet();
}
const Apodization& Tables::apodization() const {
    notYet();
}
const Element& Tables::element() const {
    notYet();
}
const Processor& Tables::processor() const {
    notYet();
}
const Sequence& Tables::sequence() const {
    notYet();
}
const TGC& Tables::tgc() const {
    notYet();
}
const DTGC& Tables::dtgc() const {
    notYet();
}
const Sasb& Tables::sasb() const {
    notYet();
}
const WallFilter& Tables::wallFilter() const {
    notYet();
}
const Jpeg& Tables::jpeg() const {
    notYet();
}

} // namespace qov::table
