#pragma once
// The typing statistics: counting keystrokes and errors, the speed sample and the texts of
// the four labels (Windows-1251). Writing the labels and running the timer is the window's.

#include <cstdint>
#include <optional>
#include <string>

#include "core/practice.h"

struct StatisticsTexts {
    std::string letters;  // keystrokes
    std::string errors;
    std::string percent;
    std::string speed;
};

// Zeroes the counters and gives the labels' texts after a reset.
StatisticsTexts ResetStatistics(PracticeState& state);

std::string LettersText(std::uint64_t letters);
std::string ErrorsText(std::uint64_t errors);

// The error percentage label, or nothing when either count is 0 (the label stays as it is).
// Two decimals rounded half up on the exact quotient, `separator` between them.
std::optional<std::string> ErrorPercentText(std::uint64_t letters, std::uint64_t errors,
                                            char separator);

// Characters per minute from the net count of one timer period of `interval_ms`.
std::string SpeedText(std::int32_t speed_count, int interval_ms, char separator);
