#pragma once
// The cleaning of a word base's source done step by step with the short-string routines, as
// slow as it is plain: the model that WordCleaner has to agree with, in the core tests and in
// the builder's fuzz target alike.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/charclass.h"
#include "core/wordtext.h"

class ModelCleaner {
  public:
    explicit ModelCleaner(const CharClass& filter) : filter_(filter) {}

    std::vector<std::string> Line(std::string_view line) {
        std::vector<std::string> out;
        if (line.empty()) {
            return out;
        }
        ShortStr cleaned = TrimSpaces(LowerCaseStr(SetToSpaces(ToShortStr(line), filter_)));
        if (!fragment_.empty()) {
            cleaned = fragment_ + cleaned;
            fragment_.clear();
        }
        const ShortStr l = ToShortStr(cleaned);
        const unsigned count = WordCount(l);
        for (unsigned i = 1; i <= count; ++i) {
            const ShortStr w = ExtractWord(static_cast<std::uint8_t>(i), 1, l);
            // Three, as the rule says, rather than the cleaner's own constant.
            if (w.find("--") != std::string::npos || w.size() < 3) {
                continue;
            }
            if (w.back() == '-') {
                fragment_ = w.substr(0, w.size() - 1);
                continue;
            }
            out.push_back(w);
        }
        return out;
    }
    const std::string& Fragment() const { return fragment_; }

  private:
    CharClass filter_;
    std::string fragment_;
};
