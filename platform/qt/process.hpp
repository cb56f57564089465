// Starting a companion program.
#pragma once

#include <QString>

namespace platform {

// Path of the program `name` installed beside the running executable.
QString companion_program(const QString& name);

// Starts the program `name` that lies beside the running executable, by its
// absolute path, without arguments, in the current directory, and does not wait
// for it.  Only that installed program is run: no search of the path or of the
// current directory, so a program of the same name elsewhere is never started.
// Returns whether the process was started.
bool start_companion_program(const QString& name);

}  // namespace platform
