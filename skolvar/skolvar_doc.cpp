/*
 * Keeps the document's path and title and reports each SetTitle() call through titleChanged, even
 * when the text is the same. Opening only checks that the file can be read; when opening or saving
 * fails, path and title stay as they were.
 */
#include "skolvar/skolvar_doc.hpp"

#include "skolvar/resource.hpp"

#include <QFile>
#include <QFileInfo>

namespace skolvar {

CSkolvarDoc::CSkolvarDoc() = default;
CSkolvarDoc::~CSkolvarDoc() = default;

bool CSkolvarDoc::OnNewDocument()
{
    m_path.clear();
    SetTitle(text::untitled);
    return true;
}

bool CSkolvarDoc::OnOpenDocument(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    m_path = QFileInfo(path).absoluteFilePath();
    SetTitle(QFileInfo(path).fileName());
    return true;
}

bool CSkolvarDoc::OnSaveDocument(const QString& path)
{
    QFile file(path);
    // Truncation leaves the saved file empty, whatever it held before.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.close();
    m_path = QFileInfo(path).absoluteFilePath();
    SetTitle(QFileInfo(path).fileName());
    return true;
}

void CSkolvarDoc::SetTitle(const QString& title)
{
    m_title = title;
    emit titleChanged(m_title);
}

}  // namespace skolvar
