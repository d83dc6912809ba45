#pragma once

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>

#include <cstdint>
#endif

namespace qov::comm::detail {

/// After catching an exception on a coroutine stack. AddressSanitizer does not know that
/// stack, so it leaves the redzones of the frames the exception unwound poisoned; clear
/// the span below the catching frame (well inside the coroutine's stack) before going on.
inline void clearStackPoisonBelow() {
#if defined(__SANITIZE_ADDRESS__)
    constexpr std::uintptr_t span = 32 * 1024;
    const auto top = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    ASAN_UNPOISON_MEMORY_REGION(reinterpret_cast<void*>(top - span), span);
#endif
}

} // namespace qov::comm::detail
