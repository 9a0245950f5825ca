#pragma once
// What the windows read from the practice history, one function for each question: the days of
// practice, the recent keys, the recent letters, the progress window's figures and the states
// kept per language. Opening the file and writing to it is core/historyfile's; the figures
// computed from what is read, core/history's; the tables, core/historyschema's.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/charclass.h"
#include "core/history.h"
#include "core/historyerror.h"
#include "core/historyfile.h"

// Every day with practice in `language`, oldest first.
std::optional<HistoryError> ReadDays(History& history, Language language,
                                     std::vector<DayTotals>& out);

// Counts per character of the newest lines in `language` holding `keystrokes` keystrokes.
std::optional<HistoryError> ReadRecentKeys(History& history, Language language,
                                           std::uint32_t keystrokes, std::vector<LineKeys>& out);

// The letters of `letters` over their last LetterHistory::kWindow appearances, line by line over
// the newest thousand lines or so; a letter rarer than that goes on with whole days, each day one
// entry of the window.
std::optional<HistoryError> ReadRecentLetters(History& history, Language language,
                                              const CharClass& letters, LetterHistory& out);

// What the progress window shows for `language`; `today`: the local day as LocalDay gives it.
std::optional<HistoryError> LoadProgress(History& history, Language language,
                                         const std::string& today, ProgressData& out);

// The states of every kind, as their owners wrote them; rows of a language this version does
// not know are left alone.
std::optional<HistoryError> ReadKeptStates(History& history, KeptStates& out);
