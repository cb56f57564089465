// The file dialogs of the document commands.
#pragma once

#include <QString>

#include <optional>

class QWidget;

namespace platform {

struct FileDialogOptions {
    bool open = true;              // an open dialog, else a save dialog
    QString filter;                // "Name (*.ext)|*.ext|All Files (*.*)|*.*||"
    QString default_extension;     // added to a name typed without an extension
    QString initial_name;          // shown in the name field at start
    bool confirm_overwrite = true; // save: ask before replacing a file
    bool file_must_exist = true;   // open: refuse a name that is not there
};

// The filter in the form above as Qt's list of name filters.
QStringList name_filters(const QString& filter);

// Runs the modal file dialog; the chosen path, or nothing when cancelled.
std::optional<QString> run_file_dialog(QWidget* parent, const FileDialogOptions& options);

}  // namespace platform
