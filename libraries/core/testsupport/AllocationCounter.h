#pragma once

// Counts every allocation of the test binary that links this area, to show that a hot
// path allocates nothing.

namespace qov::testsupport {

/// The number of calls of operator new so far, from every thread.
long allocationCount() noexcept;

} // namespace qov::testsupport
