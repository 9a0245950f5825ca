// The one function the progress window's module exports; its name is kSuccessEntryName.

#include <QtGlobal>

#include "ui/SuccessModule.h"
#include "ui/SuccessUnit.h"

extern "C" Q_DECL_EXPORT void KalvexoShowSuccess3(Language language, CourseSection* course,
                                                  QWidget* parent,
                                                  const std::function<void(FillSuccess)>& ask) {
    TSuccessForm form(language, parent, course);
    ask([&form](const ProgressData* progress) { form.ShowProgress(progress); });
    form.exec();
}
