/*
 * Turns a '|'-separated filter string into Qt name filters and runs a modal QFileDialog set up
 * from the caller's options. The dialog function passes its filter through the converter, then
 * returns the first selected path, or nothing when the user cancels.
 */
#include "platform/qt/file_dialog.hpp"

#include <QFileDialog>

namespace platform {

QStringList name_filters(const QString& filter)
{
    // Pairs of a title and its patterns, the patterns separated by ';'; the
    // title already shows them, so the title alone serves Qt.
    const QStringList parts = filter.split(QLatin1Char('|'), Qt::SkipEmptyParts);
    QStringList filters;
    // Stepping by pairs drops a last title that has no patterns after it.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        QString title = parts[i];
        // Qt takes the patterns from the parentheses, so a bare title needs them added:
        // "Text|*.txt;*.log" becomes "Text (*.txt *.log)".
        if (!title.contains(QLatin1Char('(')))
            title += QStringLiteral(" (%1)").arg(patterns);
        filters << title;
    }
    return filters;
}

std::optional<QString> run_file_dialog(QWidget* parent, const FileDialogOptions& options)
{
    QFileDialog dialog(parent);
    // Set first, since Qt wants this option in place before other properties change.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(options.open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dialog.setFileMode(options.open && options.file_must_exist ? QFileDialog::ExistingFile
                                                              : QFileDialog::AnyFile);
    if (!options.open && !options.confirm_overwrite)
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setNameFilters(name_filters(options.filter));
    dialog.setDefaultSuffix(options.default_extension);
    if (!options.initial_name.isEmpty())
        dialog.selectFile(options.initial_name);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty())
        return std::nullopt;
    return chosen.front();
}

}  // namespace platform
