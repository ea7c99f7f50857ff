/*
 * Lets libFuzzer drive the framing checks; a broken property shows as an abort, not in the return
 * value.
 */
#include "fuzzframing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_framing_one(data, size);
    return 0;
}
