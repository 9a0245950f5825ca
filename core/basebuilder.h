#pragma once
// Builds the word base of a language from a plain-text file, in two passes: pass 1 cleans the
// text line by line and writes its usable words to a temporary word list, one a line; pass 2
// packs that list into 31-byte records of a new base, after copying the previous base to its
// backup. The new base (like the backup) is written beside the old one under a temporary name
// and takes its place only when it is complete, so a failed or killed build leaves the old
// base whole. A new base gets 0666 minus the umask; a replaced one keeps the old one's mode,
// with read and write for its owner added. The temporary word list gets a fresh unique name
// and is removed at the end, on failure too; the temporary files are locked while a build
// uses them, so that what a killed build left can be told apart and removed
// (RemoveBuildLeftovers). Only regular files are read as sources.
//
// The window side is the caller's: the file dialog, the progress window, letting window events
// run (once per line, and for every buffer of a long line, through BuildProgress), showing
// messages, making the first word line and resetting the statistics after a successful build, and
// holding off everything that would draw from WordFile while a build runs. All texts are
// Windows-1251.

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>

#include "core/practice.h"

enum class BuildPass { Cleaning, Packing };

// Where a pass stands, for the progress window.
struct BuildGauge {
    BuildPass pass = BuildPass::Cleaning;
    int percent = 0;  // what the gauge shows, 0 to 100
};

enum class BoxStyle { ErrorBox, PlainBox };

// A message of the builder: a text, the file it is about and the system's reason.
struct BuildMessage {
    std::string text;    // Windows-1251
    std::string path;    // a native path; empty when the message names no file
    std::string reason;  // the system's reason, Windows-1251; empty when there is none
    BoxStyle style = BoxStyle::ErrorBox;
    // The whole message as the user reads it, in UTF-8: the text, then a line feed, a carriage
    // return and the path when there is one, then a line feed and the reason when there is one.
    std::string Shown() const;
};

class BuildProgress {
  public:
    virtual ~BuildProgress() = default;
    // A pass begins (percent 0), or pass 1 has ended (percent 100). The first call comes once
    // the source is open and the temporary word list exists: the moment to show the progress
    // window and the wait text.
    virtual void Stage(const BuildGauge& gauge) = 0;
    // Once for every line of either pass, before it is read, again before each further buffer
    // of a line longer than the read buffer, and between the blocks of the backup's copy: the
    // place to let waiting window events run and to show the gauge.
    virtual void Line(const BuildGauge& gauge) = 0;
    // A failure after which the build goes on, in the box its style asks for; the build waits
    // until this returns.
    virtual void Notice(const BuildMessage& message) = 0;
};

// The gauge of one pass: each line (pass 1) or word (pass 2) adds its length to a running
// count; when the count reaches the threshold the gauge moves one step, never past 100, and
// the count starts again from 0, whatever it held beyond the threshold.
class PassGauge {
  public:
    // A count reaches a threshold of 123.45 at 124.
    PassGauge(double threshold, int step)
        : limit_(static_cast<std::uint64_t>(std::ceil(threshold))), step_(step) {}
    // Pass 1: a step of 1 for each hundredth of the source's bytes.
    static PassGauge Cleaning(std::uint64_t source_size) {
        return PassGauge(static_cast<double>(source_size) / 100, 1);
    }
    // Pass 2: a step of 10 for each tenth of the word list's bytes.
    static PassGauge Packing(std::uint64_t list_size) {
        return PassGauge(static_cast<double>(list_size) / 10, 10);
    }

    void Add(std::uint64_t length);
    void Fill() { percent_ = 100; }
    int Percent() const { return percent_; }

  private:
    std::uint64_t limit_;
    int step_;
    std::uint64_t count_ = 0;
    int percent_ = 0;
};

struct BaseBuildFiles {
    std::string source;          // the text chosen, as the file dialog gave it
    std::string base;            // the base to replace
    std::string backup;          // where the previous base is copied first
    std::string scratch_folder;  // where the temporary word list is made
};

// The files of a language's base under `write_folder` (with a trailing '/'; the folder the
// program writes to, core/datafolders.h): Ex/BaseRus.dat and Ex/BaseRus.bak, or the English
// pair; the temporary word list goes to Ex/ as well.
BaseBuildFiles BaseFilesFor(Language language, const std::string& write_folder, std::string source);
std::string BaseDialogTitle(Language language);
std::string BaseWaitText(Language language);  // the line display while a build runs
std::string PassLabel(BuildPass pass);        // the progress window's label

enum class BuildStatus { Done, Failed };

// What a build, or the backup's copy within it, comes to. Failures of the builder's own come
// back here, with the message the user sees; input/output errors while the passes run throw
// IoError, which the window shows as it shows any other.
struct BuildOutcome {
    BuildStatus status = BuildStatus::Done;
    BuildMessage message;  // when Failed: to be shown in an error box
};

// Builds the base of `language`; pass 1 cleans with the language's filter. Done: the base holds
// the new words, WordFile is open for reading on it, ActiveCharClass holds the filter and
// SentenceStart is true. Failed: the message says why; the old base and its backup are whole
// (also when the text holds no usable word). Input/output errors while the passes run, and a
// failure to open the new base for reading, throw IoError; the old base is whole then as well,
// unless the new one has already replaced it. Exceptions from `progress` end the build the
// same way. A build that is not done leaves `state` as it was.
BuildOutcome BuildWordBase(PracticeState& state, Language language, const BaseBuildFiles& files,
                           BuildProgress& progress);

// Copies `source` to `dest` through a temporary file beside `dest` that is then renamed over
// it: `dest` is the old file or the whole copy at any moment, and a link in its place is
// replaced, never followed. A new `dest` gets 0666 minus the umask, a replaced one keeps its
// mode (with read and write for its owner). Only a regular file is copied. A failure to open
// the source, to create the copy or to write all of it comes back with its message, `dest` left
// as it was; a failed read throws IoError. `between_blocks`, when given, runs after every full
// block (a build lets window events run there).
BuildOutcome CopyFileBlocks(const std::string& source, const std::string& dest,
                            const std::function<void()>& between_blocks = {});

// Removes the temporary files that killed builds left in `program_folder`'s Ex/ (a trailing
// '/' expected), except those a running build still holds. A build does the same for its own
// files before it starts.
void RemoveBuildLeftovers(const std::string& program_folder);
