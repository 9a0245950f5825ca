// The one function the progress window's module exports; its name is kSuccessEntryName.

#include <QtGlobal>

#include "ui/SuccessModule.h"
#include "ui/SuccessUnit.h"

extern "C" Q_DECL_EXPORT void KalvexoShowSuccess2(const ProgressData* progress, Language language,
                                                  CourseSection* course, QWidget* parent) {
    TSuccessForm form(progress, language, parent, course);
    form.exec();
}
