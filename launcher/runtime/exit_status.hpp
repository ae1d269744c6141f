#pragma once

// The only exit status a launcher process produces itself: a failed launch,
// and the runtime's start-up when it cannot start the launcher safely.
inline constexpr int EXIT_LAUNCH_FAILED = 127;
