// SPDX-License-Identifier: MIT
// The few facts about the machine and the user that the export needs: local time, the time
// zone's bias, the logged-on user's name and temporary files.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

namespace zandrel {

// A moment on the machine's local clock, in its time zone with daylight saving time applied.
struct TLocalTime {
  int Year = 0;         // as 2027
  int Month = 0;        // 1 to 12
  int Day = 0;          // 1 to 31
  int Hour = 0;         // 0 to 23
  int Minute = 0;       // 0 to 59
  int Second = 0;       // 0 to 60 (a leap second)
  int Millisecond = 0;  // 0 to 999
  int DayOfWeek = 0;    // 0 = Sunday
};

// Now, to the millisecond; and a moment given in seconds since 1970 (Millisecond 0).
TLocalTime LocalTime();
TLocalTime LocalTimeAt(std::time_t when);

// Minutes to add to local time to get UTC (UTC = local + bias): -60 in Central Europe in
// winter, 300 in New York. At the current moment, so daylight saving time counts.
int TimeZoneBias();
int TimeZoneBiasAt(std::time_t when);

// The logged-on user's login name; the USER variable when the user database does not know
// the user; empty when neither says.
std::string UserName();

// From now on the process writes no core file and cannot be attached to by a debugger of the
// same user: a core would hold in clear whatever passwords its memory holds (the table
// password, PDF passwords). Called wherever a password enters the process; harmless to call
// again.
void KeepSecretsOutOfCoreFiles();

// The folder for temporary files (TMPDIR or /tmp).
std::string TemporaryFolder();
// Creates a new empty file, readable only by the user, named prefix + a unique part in the
// temporary folder, and returns its path. Throws std::runtime_error when it cannot.
std::string CreateTempFile(std::string_view prefix);

}  // namespace zandrel
