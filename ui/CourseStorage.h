#pragma once
// Where the course's state is kept between runs: the one place that chooses the store. For now
// that is the program's own section of the settings file (one key per language, the state's
// text as core/course.h writes it); another store plugs in here without the course noticing.

#include <QString>

#include <memory>

#include "core/course.h"

// The store for the program whose settings live in `app_dir`.
std::unique_ptr<CourseStore> OpenCourseStore(const QString& app_dir);
