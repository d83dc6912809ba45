#pragma once

namespace qov::resources {

/// Registers the embedded resource tree (":/maps/..."); a static library's tree is only
/// linked in when something calls this. Safe to call more than once.
void initialise();

} // namespace qov::resources
