#include "ui/OptionUnit.h"

#include <QCheckBox>

TOptionForm::TOptionForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("OptionForm"));
    SoundCheckBox = new QCheckBox(this);
    SoundCheckBox->setObjectName(QStringLiteral("SoundCheckBox"));
    SoundCheckBox->setChecked(true);
    cbComma = new QCheckBox(this);
    cbComma->setObjectName(QStringLiteral("cbComma"));
}
