// How the viewer asks the user outside its own windows: message boxes and the
// Open and Save As dialogs.  Tests install scripted answers in their place.
#pragma once

#include <QString>

class QWidget;

namespace skolvar {

class Prompts {
public:
    virtual ~Prompts() = default;
    virtual void message(QWidget* owner, const QString& text) = 0;
    // `filter` is written "description|pattern|...|"; the result is the chosen
    // file's full path, empty when the dialog was cancelled.
    virtual QString open_file(QWidget* owner, const QString& filter) = 0;
    virtual QString save_file(QWidget* owner, const QString& filter) = 0;
};

Prompts& prompts();
// Installs other prompts (null: the dialogs again); returns the previous ones.
Prompts* set_prompts(Prompts* p);

// "Temporary files(*.tmp)|*.tmp|All files(*.*)|*.*|" as a Qt file-dialog filter.
QString dialog_filter(const QString& filter);

}  // namespace skolvar
