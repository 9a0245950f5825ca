#pragma once
// What the build tools share when they read a readable list (UTF-8): opening it, telling each
// faulty entry with its line, refusing an entry listed twice and refusing an empty list. One
// fault does not stop the reading, so that a run names every faulty entry at once.

#include <cstdio>
#include <fstream>
#include <set>
#include <string>

class ListCheck {
  public:
    explicit ListCheck(const char* path) : path_(path) {}

    // Opens the list; false after saying that it cannot be read.
    bool Open(std::ifstream& in) {
        in.open(path_);
        if (!in) {
            std::fprintf(stderr, "%s: cannot read\n", path_);
        }
        return static_cast<bool>(in);
    }

    // Takes the entry `utf8` (`word` in Windows-1251) of line `line` unless it has a `fault`
    // or was listed before; a refused entry is told.
    bool Take(int line, const std::string& utf8, const std::string& word, const char* fault) {
        if (!fault && !seen_.insert(word).second) {
            fault = "listed twice";
        }
        if (fault) {
            std::fprintf(stderr, "%s:%d: \"%s\" %s\n", path_, line, utf8.c_str(), fault);
            ok_ = false;
            return false;
        }
        ++taken_;
        return true;
    }

    // Whether the whole list is good: no entry refused and at least one taken (else it says
    // that the list has no `entries`).
    bool Passed(const char* entries) const {
        if (ok_ && taken_ == 0) {
            std::fprintf(stderr, "%s: no %s\n", path_, entries);
        }
        return ok_ && taken_ != 0;
    }

  private:
    const char* path_;
    std::set<std::string> seen_;
    bool ok_ = true;
    int taken_ = 0;
};
