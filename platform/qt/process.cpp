/*
 * Launches a program found by absolute path beside the executable, detached, so it keeps running
 * after the caller exits.
 */
#include "platform/qt/process.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>

namespace platform {

QString companion_program(const QString& name)
{
    return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(name);
}

bool start_companion_program(const QString& name)
{
    QProcess process;
    process.setProgram(companion_program(name));
    process.setArguments({});
    process.setWorkingDirectory(QDir::currentPath());
    // The child finds its standard input empty.
    process.setStandardInputFile(QProcess::nullDevice());
    return process.startDetached();
}

}  // namespace platform
