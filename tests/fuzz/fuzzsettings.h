#pragma once

#include <QString>
#include <QtGlobal>

// How long a seeded driver runs: DV_FUZZ_SECONDS, 3 by default.
inline double fuzzSeconds()
{
    return qEnvironmentVariableIsSet("DV_FUZZ_SECONDS") ? qEnvironmentVariable("DV_FUZZ_SECONDS").toDouble()
                                                        : 3.0;
}

// Where a seeded driver's sequence starts: DV_FUZZ_SEED, or the driver's own.
inline unsigned fuzzSeed(unsigned own)
{
    return qEnvironmentVariableIsSet("DV_FUZZ_SEED") ? qEnvironmentVariable("DV_FUZZ_SEED").toUInt() : own;
}
