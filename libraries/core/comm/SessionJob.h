#pragma once

#include "core/comm/YieldContext.h"
#include "core/wire/Builder.h"

#include <functional>
#include <vector>

namespace qov::comm {

class TCPSession;

/// One piece of a session's work (a request with its reply, the disconnect), run by the
/// session's job runner with the runner's reusable builders and its coroutine context.
/// An empty job is the end marker: popping it stops the runner.
using SessionJob = std::function<void(TCPSession&, std::vector<Builder>&, const YieldContext&)>;

} // namespace qov::comm
