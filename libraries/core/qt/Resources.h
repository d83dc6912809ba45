#pragma once

namespace qov {

/// Registers the embedded resource tree with Qt's resource system; registering it again
/// is harmless. Returns 1.
int initResources();
/// Unregisters the embedded resource tree. Returns 1.
int cleanupResources();

inline int registerResources() {
    return initResources();
}

} // namespace qov
