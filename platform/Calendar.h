// SPDX-License-Identifier: MIT
// Dates of the Gregorian calendar, as date fields store them and their text gives them.
#pragma once

namespace zandrel {

// 28 to 31; 0 for a month outside 1 to 12. February has 29 days in years divisible by 4,
// except centuries not divisible by 400.
int DaysInMonth(int year, int month);

// A day that exists: year 1 to 9999, month 1 to 12, day 1 to the month's length.
bool IsCalendarDate(int year, int month, int day);

}  // namespace zandrel
