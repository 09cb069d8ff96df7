/*
 * Converts between time_t, taken as local time, and packed DOS date and time words, which count
 * years from 1980 and seconds in twos.
 */
#include "zip_format.h"

namespace ztarc {

void ToDosTime(std::time_t t, uint16_t& date, uint16_t& time) {
    std::tm tm{};
    if (!localtime_r(&t, &tm) || tm.tm_year < 80) {
        date = (1 << 5) | 1;
        time = 0;
        return;
    }
    int year = tm.tm_year - 80;
    // Seven bits hold the year, so later dates become 2107 with month and day kept.
    if (year > 127) {
        year = 127;
    }
    date = uint16_t(year << 9 | (tm.tm_mon + 1) << 5 | tm.tm_mday);
    time = uint16_t(tm.tm_hour << 11 | tm.tm_min << 5 | tm.tm_sec / 2);
}

bool FromDosTime(uint16_t date, uint16_t time, std::time_t& t) {
    std::tm tm{};
    tm.tm_year = 80 + (date >> 9);
    tm.tm_mon = ((date >> 5) & 15) - 1;
    tm.tm_mday = date & 31;
    tm.tm_hour = time >> 11;
    tm.tm_min = (time >> 5) & 63;
    tm.tm_sec = (time & 31) * 2;
    if (tm.tm_mon < 0 || tm.tm_mon > 11 || tm.tm_mday < 1 || tm.tm_hour > 23 || tm.tm_min > 59 ||
        tm.tm_sec > 59) {
        return false;
    }
    // Leaves it to mktime to determine whether daylight saving time applies.
    tm.tm_isdst = -1;
    t = std::mktime(&tm);
    return t != std::time_t(-1);
}

} // namespace ztarc
