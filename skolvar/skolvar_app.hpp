// The viewer application: settings with the recent-file list, the document,
// the main frame and the view, built at start and torn down at the end.
#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class QSettings;

namespace skolvar {

class CMainFrame;
class CSkolvarDoc;
class CSkolvarView;

// The last four document files, kept in the settings under "Recent File List".
class RecentFileList {
public:
    explicit RecentFileList(QSettings* settings, int size = 4);
    void Add(const QString& path);
    void Remove(int index);
    const QStringList& Files() const { return m_files; }

private:
    void Write();

    QSettings* m_settings;
    int m_size;
    QStringList m_files;
};

class CSkolvarApp {
public:
    CSkolvarApp();
    ~CSkolvarApp();

    // Builds the frame, document and view, processes the command line (a
    // document file to open, or none), activates the view and shows the frame
    // maximised.  False when the frame cannot be built or the file not opened.
    bool InitInstance(const QStringList& arguments);
    int ExitInstance();

    CMainFrame* MainFrame() const { return m_frame.get(); }
    CSkolvarDoc* Document() const { return m_document.get(); }
    CSkolvarView* View() const;
    RecentFileList* RecentFiles() const { return m_recent.get(); }

    static const QString registry_key;

private:
    std::unique_ptr<QSettings> m_settings;
    std::unique_ptr<RecentFileList> m_recent;
    std::unique_ptr<CSkolvarDoc> m_document;
    std::unique_ptr<CMainFrame> m_frame;
};

}  // namespace skolvar
