// The viewer's document: it holds no data and stores nothing; it carries the
// title that the frame shows, which the loaded mesh file sets.
#pragma once

#include <QObject>
#include <QString>

namespace skolvar {

class CSkolvarDoc : public QObject {
    Q_OBJECT
public:
    CSkolvarDoc();
    ~CSkolvarDoc() override;

    bool OnNewDocument();
    // A document file is opened and saved by name only: it holds nothing.
    bool OnOpenDocument(const QString& path);
    bool OnSaveDocument(const QString& path);

    void SetTitle(const QString& title);
    const QString& GetTitle() const { return m_title; }
    const QString& GetPathName() const { return m_path; }

signals:
    void titleChanged(const QString& title);

private:
    QString m_title;
    QString m_path;
};

}  // namespace skolvar
