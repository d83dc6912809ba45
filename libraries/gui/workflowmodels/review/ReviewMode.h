#pragma once

namespace qov {

/// What a review list shows of a session: what the user kept, or what the user trashed.
enum class ReviewMode : int { review = 0, trash = 1 };

} // namespace qov
