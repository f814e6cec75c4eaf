#pragma once
#include <string>
#include <string_view>

// The day the program was built, as "YYYY-MM-DD" with `separator` between.
inline std::string BuildDate(char separator) {
    // __DATE__ reads "Mmm dd yyyy", the day padded with a space.
    constexpr std::string_view date = __DATE__;
    constexpr std::string_view months = "JanFebMarAprMayJunJulAugSepOctNovDec";
    const size_t month = months.find(date.substr(0, 3)) / 3 + 1;
    std::string day(date.substr(4, 2));
    if (day[0] == ' ') day[0] = '0';
    return std::string(date.substr(7, 4)) + separator + (month < 10 ? "0" : "") + std::to_string(month) + separator +
           day;
}

// What --version prints: the program's name, the project's version and the
// day the program was built, as "NAME VERSION (built YYYY-MM-DD)".
inline std::string VersionLine(std::string_view program) {
    return std::string(program) + " " + EB_VERSION + " (built " + BuildDate('-') + ")";
}
