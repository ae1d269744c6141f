#pragma once

// The exit status by which the korrin stand-in says it was reached in
// multicall mode for drelby. No launcher, shell or stray program ends with it
// by chance, so a variant that failed, or never started korrin, cannot pass
// for a fast one.
inline constexpr int STAND_IN_REACHED = 42;
inline constexpr int STAND_IN_MISUSED = 3;
