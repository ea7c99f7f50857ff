#pragma once

#include <cstddef>
#include <cstdint>

// Runs one input through framing, field splitting, the message line and the raw modes and
// aborts when a property breaks. The first byte chooses how the rest is cut into reads.
void fuzz_framing_one(const uint8_t* data, size_t size);
