// What nearly every test unit includes, precompiled once for all tests (cmake/Areas.cmake).
// Only headers that seldom change (an edit here compiles every test again), and no Qt one:
// its keyword macros would reach the tests that use the same words as names.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include <boost/optional.hpp>
#include <boost/signals2/signal.hpp>
#include <boost/variant.hpp>

#include "core/enums/Declare.h"
#include "core/enums/Entry.h"
#include "core/enums/types/UnitsEnums.h"
#include "core/meta/Extern.h"
#include "core/meta/Fields.h"
#include "core/meta/Record.h"
