#pragma once

namespace qov {

/// Registers the shared records with Qt under the names signals use ("ProbeRef"); once.
void registerRecordTypes();

} // namespace qov
