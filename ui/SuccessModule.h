#pragma once
// The progress window ("Мои успехи...") is built as a module of its own beside the program and
// loaded when the user first opens it: Qt Charts and the libraries under it stay out of memory
// in a run that never shows the window.

#include <QString>

#include <functional>

#include "core/course.h"
#include "core/history.h"

class QWidget;

// The course of the language shown, and what the window may change of it.
struct CourseSection {
    CourseState state;
    std::function<void(int target)> set_target;
    // Starts the course again; gives the state it starts with.
    std::function<CourseState()> restart;
};

// Fills the progress window with what core computed; null when the run has no history.
using FillSuccess = std::function<void(const ProgressData* progress)>;
// Shows the progress window modally, with "Загрузка…" until it is filled: `ask` is called once
// the window exists, with the filler, which may be called until the function returns. `course`
// is null when the course never ran in `language`.
using ShowSuccessFunction = void (*)(Language language, CourseSection* course, QWidget* parent,
                                     const std::function<void(FillSuccess fill)>& ask);

// The module's file name, and the name of the function it exports. The number in the name
// changes whenever ProgressData or the function changes, so that a module left over from
// another build is refused instead of misread.
inline constexpr char kSuccessModuleFile[] = "KalvexoSuccess.so";
inline constexpr char kSuccessEntryName[] = "KalvexoShowSuccess3";

// Loads the module from `folder` (once per run) and returns its function; throws IoError
// naming the file and the reason when it cannot.
ShowSuccessFunction LoadSuccessWindow(const QString& folder);
