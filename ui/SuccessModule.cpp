/*
 * Checks that the module file is there, loads it and looks up its entry function, turning a
 * failure at each step into an IoError with the file's path.
 */
#include "ui/SuccessModule.h"

#include <QFile>
#include <QFileInfo>
#include <QLibrary>

#include <cerrno>

#include "core/ioerror.h"
#include "platform/text.h"

ShowSuccessFunction LoadSuccessWindow(const QString& folder) {
    const QString path = folder + QLatin1Char('/') + QLatin1String(kSuccessModuleFile);
    const std::string native = QFile::encodeName(path).toStdString();
    constexpr FileOperation kOperation = FileOperation::LoadProgressWindow;
    const QFileInfo info(path);
    // Checked before loading, so that a missing file gets a plain reason instead of the loader's
    // message.
    if (!info.exists()) {
        ThrowIoError(kOperation, native, ENOENT);
    }
    if (!info.isFile()) {
        ThrowIoError(kOperation, native, kNotRegularFileReason);
    }
    // The library stays loaded for the rest of the run once it has been loaded.
    QLibrary library(path);
    if (!library.load()) {
        throw IoError(OperationText(kOperation), native, FromQ(library.errorString()));
    }
    // The cast checks nothing: only the name vouches for the signature.
    auto show = reinterpret_cast<ShowSuccessFunction>(library.resolve(kSuccessEntryName));
    if (!show) {
        ThrowIoError(kOperation, native, "Модуль собран другой версией программы");
    }
    return show;
}
