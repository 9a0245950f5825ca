#include "platform/errorbox.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>

#include "core/ioerror.h"
#include "platform/text.h"

void ShowErrorBox(const QString& text, QWidget* parent) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Калвекс"), text, QMessageBox::Ok,
                    parent);
    box.setObjectName("ErrorBox");
    box.exec();
}

QString IoErrorText(const IoError& error) {
    // Lines are joined with a line feed and a carriage return, in that order.
    return ToQ(error.Operation()) + QStringLiteral(" \u00AB") +
           QFile::decodeName(QByteArray::fromStdString(error.Path())) +
           QStringLiteral("\u00BB.\n\r") + ToQ(error.Reason()) + QStringLiteral(".");
}
