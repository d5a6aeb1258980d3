#pragma once

#include <cstddef>
#include <functional>

namespace platform {

// Takes a file's bytes in order as they are made; false stops the maker
// (the bytes could not be taken).
using ByteSink = std::function<bool(const char* bytes, std::size_t count)>;

} // namespace platform
