/*
 * Accepts two different offsets from 33 to 255 and a filler count from 1 to 31.
 */
#include "common/records.h"

bool crypto_constants::valid() const
{
    constexpr int blank = 0x20;
    return odd_position_offset > blank && even_position_offset > blank &&
           odd_position_offset != even_position_offset && odd_position_offset < 256 &&
           even_position_offset < 256 && max_filler_count >= 1 && max_filler_count < blank;
}
