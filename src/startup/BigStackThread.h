#pragma once

#include "Result.h"

#include <cstddef>
#include <functional>

namespace brivane::host {

constexpr std::size_t CONTEXT_STACK_SIZE = 8 * 1024 * 1024;

// Runs work on a new thread with the given stack size and waits for it to finish.
// Fails only when such a thread cannot be created.
Result<void> runOnThreadWithStack(std::size_t stackBytes, const std::function<void()> &work);

} // namespace brivane::host
