/*
 * Passes message boxes and file dialogs through one replaceable object. prompts() gives the object
 * that set_prompts() installed last, or the Qt dialogs when there is none; both file dialogs start
 * in the current directory and convert their filter with dialog_filter().
 */
#include "skolvar/prompts.hpp"

#include "skolvar/resource.hpp"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>

namespace skolvar {

namespace {

class DialogPrompts : public Prompts {
public:
    void message(QWidget* owner, const QString& text) override
    {
        QMessageBox box(QMessageBox::NoIcon, text::app_title, text, QMessageBox::Ok, owner);
        box.exec();
    }

    QString open_file(QWidget* owner, const QString& filter) override
    {
        return QFileDialog::getOpenFileName(owner, QObject::tr("Open"), QDir::currentPath(), dialog_filter(filter),
                                            nullptr, QFileDialog::ReadOnly);
    }

    QString save_file(QWidget* owner, const QString& filter) override
    {
        return QFileDialog::getSaveFileName(owner, QObject::tr("Save As"), QDir::currentPath(), dialog_filter(filter));
    }
};

DialogPrompts dialog_prompts;
Prompts* current = &dialog_prompts;

}  // namespace

Prompts& prompts()
{
    return *current;
}

Prompts* set_prompts(Prompts* p)
{
    Prompts* previous = current;
    // Only the pointer is kept, so the caller still owns p and must keep it alive while it is
    // installed.
    current = p ? p : &dialog_prompts;
    return previous;
}

QString dialog_filter(const QString& filter)
{
    const QStringList parts = filter.split('|', Qt::SkipEmptyParts);
    QStringList out;
    // Parts are taken in pairs, and one left without a partner is dropped. "All files(*.*)|*.*|"
    // gives "All files (*)": the description is cut at its first bracket.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        // "*.*" means every file, with an extension or without.
        const QString pattern = parts[i + 1] == "*.*" ? QStringLiteral("*") : parts[i + 1];
        out << parts[i].section('(', 0, 0).trimmed() + " (" + pattern + ")";
    }
    return out.join(";;");
}

}  // namespace skolvar
