// The one function the progress window's module exports; its name is kSuccessEntryName.

#include <QtGlobal>

#include "ui/SuccessModule.h"
#include "ui/SuccessUnit.h"

extern "C" Q_DECL_EXPORT void KalvexoShowSuccess1(const ProgressData* progress, Language language,
                                                  QWidget* parent) {
    TSuccessForm form(progress, language, parent);
    form.exec();
}
