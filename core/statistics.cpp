#include "core/statistics.h"

#include <algorithm>
#include <clocale>
#include <cstdio>

#include "core/cp1251.h"

namespace {

// The fixed words of the four labels, Windows-1251.
struct LabelWords {
    std::string letters = cp1251::FromUtf8("Всего букв: ");
    std::string errors = cp1251::FromUtf8("Всего ошибок: ");
    std::string percent = cp1251::FromUtf8("Ошибки в процентах: ");
    std::string speed = cp1251::FromUtf8("Скорость: ");
    std::string per_minute = cp1251::FromUtf8(" символов в мин.");
};

const LabelWords& Words() {
    static const LabelWords words;
    return words;
}

}  // namespace

StatisticsTexts ResetStatistics(PracticeState& state) {
    state.LetterCount = 0;
    state.ErrorCount = 0;
    state.SpeedCount = 0;
    // The keystroke label has two spaces before its 0 only after a reset.
    return {Words().letters + " 0", Words().errors + "0", Words().percent + "0%",
            Words().speed + "0" + Words().per_minute};
}

std::string LettersText(std::uint64_t letters) {
    return Words().letters + std::to_string(letters);
}

std::string ErrorsText(std::uint64_t errors) {
    return Words().errors + std::to_string(errors);
}

std::optional<std::string> ErrorPercentText(std::uint64_t letters, std::uint64_t errors,
                                            char separator) {
    if (letters == 0 || errors == 0) {
        return std::nullopt;
    }
    // Hundredths of a per cent, rounded half up: floor(errors * 10000 / letters + 1/2). Worked
    // out in integers because an exact half must round up as the label has always shown it (1
    // error in 32 keystrokes is 3.13): formatting a double rounds 3.125 to even (3.12), and a
    // quotient such as 0.005 is not even exact in a double.
    const std::uint64_t hundredths = (errors * 20000 + letters) / (2 * letters);
    const std::uint64_t fraction = hundredths % 100;
    std::string p = std::to_string(hundredths / 100);
    p += separator;
    p += static_cast<char>('0' + fraction / 10);
    p += static_cast<char>('0' + fraction % 10);
    return Words().percent + p + "%";
}

std::string SpeedText(std::int32_t speed_count, int interval_ms, char separator) {
    const std::int64_t per_minute = std::int64_t{speed_count} * 60;
    const double v = static_cast<double>(per_minute) / (interval_ms / 1000.0);
    // Fifteen significant digits, printf's "%.15g" in the C locale, whatever locale the
    // program runs in: the separator is put in below. (std::to_chars gives the same digits,
    // but its tables cost the program's start-up some hundred kilobytes of memory.)
    static const locale_t c_numbers = newlocale(LC_NUMERIC_MASK, "C", locale_t{});
    const locale_t previous = uselocale(c_numbers);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.15g", v);
    uselocale(previous);
    std::string number(buffer);
    std::ranges::replace(number, '.', separator);
    return Words().speed + number + Words().per_minute;
}
