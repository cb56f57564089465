/*
 * Starts and stops the viewer. InitInstance() makes the settings, recent-file list, document and
 * frame in that order, because the list and the frame are given raw pointers to what came before
 * them. It then adds the view and either opens the first argument or starts a new document.
 * ExitInstance() releases the objects in reverse. The recent-file list writes itself back to the
 * settings after each change.
 */
#include "skolvar/skolvar_app.hpp"

#include "skolvar/core/messages.hpp"
#include "skolvar/main_frame.hpp"
#include "skolvar/prompts.hpp"
#include "skolvar/resource.hpp"
#include "skolvar/skolvar_doc.hpp"
#include "skolvar/skolvar_view.hpp"

#include <QApplication>
#include <QFileInfo>
#include <QSettings>

namespace skolvar {

const QString CSkolvarApp::registry_key = QStringLiteral("Local AppWizard-Generated Applications");

RecentFileList::RecentFileList(QSettings* settings, int size) : m_settings(settings), m_size(size)
{
    m_settings->beginGroup("Recent File List");
    for (int i = 1; i <= m_size; ++i) {
        // Missing or empty entries are skipped, so File1 and File3 alone load as indexes 0 and 1.
        const QString file = m_settings->value(QString("File%1").arg(i)).toString();
        if (!file.isEmpty())
            m_files << file;
    }
    m_settings->endGroup();
}

void RecentFileList::Add(const QString& path)
{
    // Removing the path first keeps it in the list once: adding C to A, B, C, D gives C, A, B, D.
    m_files.removeAll(path);
    m_files.prepend(path);
    while (m_files.size() > m_size)
        m_files.removeLast();
    Write();
}

void RecentFileList::Remove(int index)
{
    if (index >= 0 && index < m_files.size())
        m_files.removeAt(index);
    Write();
}

void RecentFileList::Write()
{
    m_settings->beginGroup("Recent File List");
    // Inside the group, an empty key removes all its entries. Without this, a list cut from four
    // files to three would leave the old File4 to be loaded at the next start.
    m_settings->remove("");
    for (int i = 0; i < m_files.size(); ++i)
        m_settings->setValue(QString("File%1").arg(i + 1), m_files[i]);
    m_settings->endGroup();
    m_settings->sync();
}

CSkolvarApp::CSkolvarApp() = default;

CSkolvarApp::~CSkolvarApp()
{
    // Harmless after an explicit ExitInstance(), since resetting an empty pointer does nothing.
    ExitInstance();
}

CSkolvarView* CSkolvarApp::View() const
{
    return m_frame ? m_frame->GetActiveView() : nullptr;
}

bool CSkolvarApp::InitInstance(const QStringList& arguments)
{
    set_message_handler([](const std::string& text) { prompts().message(nullptr, QString::fromStdString(text)); });
    m_settings = std::make_unique<QSettings>(registry_key, text::app_title);
    m_recent = std::make_unique<RecentFileList>(m_settings.get(), 4);

    // The document template: document, frame and view.
    m_document = std::make_unique<CSkolvarDoc>();
    m_frame = std::make_unique<CMainFrame>(m_document.get(), m_recent.get());
    m_frame->PreCreateWindow();
    if (m_frame->OnCreate() == -1)
        return false;
    auto* view = new CSkolvarView;
    if (view->OnCreate() == -1) {
        // The view has no parent yet, so it must be deleted here; setCentralWidget() below hands
        // it to the frame.
        delete view;
        return false;
    }
    m_frame->setCentralWidget(view);

    // The command line: a document file, or a new empty document.
    if (arguments.isEmpty()) {
        m_document->OnNewDocument();
    } else {
        if (!m_document->OnOpenDocument(arguments.front())) {
            prompts().message(nullptr, text::open_document_failed);
            return false;
        }
        // The absolute path keeps the entry usable when the viewer is next started from another
        // directory.
        m_recent->Add(QFileInfo(arguments.front()).absoluteFilePath());
    }

    m_frame->SetActiveView(view);
    m_frame->showMaximized();
    return true;
}

int CSkolvarApp::ExitInstance()
{
    m_frame.reset();
    m_document.reset();
    m_recent.reset();
    m_settings.reset();
    return 0;
}

}  // namespace skolvar
