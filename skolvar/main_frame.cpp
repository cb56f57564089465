/*
 * Builds the main window with its menus, bars and status panes, and routes the user's commands to
 * the document, the view and the legend window. Actions are created first and found again by
 * object name, so menus and tool bars share one QAction per command. The view is attached later
 * through SetActiveView, and the handlers that use it test m_view when they run. OnCreate has to
 * build the function bar before SetBarControl is used. Changes of function or grey mode go to both
 * view and legend, which keeps the two showing the same scale.
 */
#include "skolvar/main_frame.hpp"

#include "skolvar/about_dlg.hpp"
#include "skolvar/legend_dlg.hpp"
#include "skolvar/prompts.hpp"
#include "skolvar/resource.hpp"
#include "skolvar/skolvar_app.hpp"
#include "skolvar/skolvar_doc.hpp"
#include "skolvar/skolvar_view.hpp"
#include "skolvar/viewer_state.hpp"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QWhatsThis>

namespace skolvar {

// The document and the recent file list are borrowed, while the legend is created and owned here.
// CreateActions must run before CreateMenus, which looks the actions up by name.
CMainFrame::CMainFrame(CSkolvarDoc* document, RecentFileList* recent_files)
    : m_document(document), m_recent(recent_files), m_legend(new CLegendDlg)
{
    setObjectName("CMainFrame");
    connect(m_document, &CSkolvarDoc::titleChanged, this, [this] { UpdateTitle(); });
    CreateActions();
    CreateMenus();
}

CMainFrame::~CMainFrame()
{
    // The legend is created without a parent, so Qt's deletion of child objects does not reach it.
    delete m_legend;
}

// Sets the geometry to the free area of the primary screen, or to 1024 x 768 when there is no
// screen, and marks the window as maximized on top of that.
void CMainFrame::PreCreateWindow()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    setGeometry(screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768));
    move(0, 0);
    setWindowState(windowState() | Qt::WindowMaximized);
}

// Returns 0 on success and -1 as soon as one of the bars cannot be created.
int CMainFrame::OnCreate()
{
    if (!CreateToolBar() || !CreateStatusBar() || !CreateFunctionBar())
        return -1;
    // Starting state: first function, first view, legend and grey mode off, SK box checked. The
    // controls exist only after CreateFunctionBar, and setting them here calls none of the
    // handlers.
    SetBarControl(1, 0);
    SetBarControl(2, 0);
    SetBarControl(3, 0);
    SetBarControl(4, 0);
    SetBarControl(6, 1);
    if (!CreateMacroBar())
        return -1;
    m_toolBar->setWindowTitle("ToolBar");
    m_functionBar->setWindowTitle("FuncBar");
    m_macroBar->setWindowTitle("MacrosBar");
    for (QToolBar* bar : {m_toolBar, m_functionBar, m_macroBar})
        bar->setAllowedAreas(Qt::AllToolBarAreas);
    addToolBar(Qt::TopToolBarArea, m_toolBar);
    addToolBar(Qt::TopToolBarArea, m_functionBar);
    addToolBar(Qt::TopToolBarArea, m_macroBar);
    // Matches the MacrosBar menu item, which starts unchecked; its toggle shows the bar.
    m_macroBar->hide();
    UpdateTitle();
    return 0;
}

// The search covers all descendants and only objects of type QAction, so a widget with the same
// name is not returned. An id without an action gives null, which most callers here use unchecked.
QAction* CMainFrame::Action(int command) const
{
    return findChild<QAction*>(id::name(command));
}

// Turns the table into one named QAction per command, then adds the second shortcuts and the
// connections. The menus and tool bars pick the actions up by id afterwards, so a command placed
// in a menu or bar needs a row here.
void CMainFrame::CreateActions()
{
    struct Spec {
        int id;
        const char* text;
        QKeySequence key;
        QStyle::StandardPixmap icon;
        bool enabled;
        const char* tip;
    };
    // A value outside the standard icons, used in the table to mark a command without an icon.
    const auto none = static_cast<QStyle::StandardPixmap>(-1);
    const Spec specs[] = {
        {id::file_new, "&New", QKeySequence::New, QStyle::SP_FileIcon, true, "Create a new document"},
        {id::file_open, "&Open...", QKeySequence::Open, QStyle::SP_DialogOpenButton, true, "Open a viewer mesh file"},
        {id::file_save, "&Save", QKeySequence::Save, QStyle::SP_DialogSaveButton, true, "Save the active document"},
        {id::file_save_as, "Save &As...", {}, none, true, "Save the active document with a new name"},
        {id::print, "&Print...", QKeySequence::Print, none, true, "Print the active document"},
        {id::print_preview, "Print Pre&view", {}, none, true, "Display full pages"},
        {id::print_setup, "P&rint Setup...", {}, none, true, "Change the printer and printing options"},
        {id::exit, "E&xit", {}, none, true, "Quit the application"},
        {id::edit_undo, "&Undo", QKeySequence::Undo, none, false, "Undo the last action"},
        {id::edit_cut, "Cu&t", QKeySequence::Cut, none, false, "Cut the selection"},
        {id::edit_copy, "&Copy", QKeySequence::Copy, none, false, "Copy the selection"},
        {id::edit_paste, "&Paste", QKeySequence::Paste, none, false, "Insert the clipboard contents"},
        {id::view_toolbar, "&Toolbar", {}, none, true, "Show or hide the toolbar"},
        {id::view_status_bar, "&Status Bar", {}, none, true, "Show or hide the status bar"},
        {id::function_bar_item, "FunctionBar", {}, none, false, ""},
        {id::magnify_bar_item, "MagnifyBar", {}, none, false, ""},
        {id::standard_view_bar_item, "StandardViewBar", {}, none, false, ""},
        {id::macros_bar_item, "MacrosBar", {}, none, true, "Show or hide the macro bar"},
        {id::help_finder, "&Help Topics", {}, none, false, "List help topics"},
        {id::help, "Help", {}, none, false, ""},
        {id::default_help, "Help", {}, none, false, ""},
        {id::context_help, "What's This?", QKeySequence(Qt::SHIFT | Qt::Key_F1), QStyle::SP_TitleBarContextHelpButton,
         true, "Display help for clicked on buttons, menus and windows"},
        {id::about, "&About skolvar...", {}, QStyle::SP_MessageBoxInformation, true,
         "Display program information, version number and copyright"},
        {id::close_app, "Close", {}, QStyle::SP_DialogCloseButton, true, "Close application & return to previous window"},
        {id::open_view, "Open", {}, QStyle::SP_DialogOpenButton, true, "Open a recorded view file"},
        {id::save_view, "Save", {}, QStyle::SP_DialogSaveButton, false, ""},
        {id::play, "Play", {}, QStyle::SP_MediaPlay, true, ""},
        {id::record, "Record", {}, QStyle::SP_DialogYesButton, true, "Start or end recording the view actions"},
    };
    for (const Spec& s : specs) {
        auto* action = new QAction(tr(s.text), this);
        action->setObjectName(id::name(s.id));
        if (!s.key.isEmpty())
            action->setShortcut(s.key);
        if (s.icon != none)
            action->setIcon(style()->standardIcon(s.icon));
        action->setEnabled(s.enabled);
        action->setStatusTip(tr(s.tip));
        // The frame itself holds the action as well, so its shortcut does not depend on a menu or
        // bar that contains it.
        addAction(action);
    }
    Action(id::close_app)->setToolTip(text::close_app_tip);
    // The standard accelerators beside the ones of the platform.
    Action(id::edit_undo)->setShortcuts({QKeySequence::Undo, QKeySequence(Qt::ALT | Qt::Key_Backspace)});
    // setShortcuts replaces the key set from the table, so the platform's own key is listed again
    // before the additional one.
    Action(id::edit_cut)->setShortcuts({QKeySequence::Cut, QKeySequence(Qt::SHIFT | Qt::Key_Delete)});
    Action(id::edit_copy)->setShortcuts({QKeySequence::Copy, QKeySequence(Qt::CTRL | Qt::Key_Insert)});
    Action(id::edit_paste)->setShortcuts({QKeySequence::Paste, QKeySequence(Qt::SHIFT | Qt::Key_Insert)});

    connect(Action(id::file_new), &QAction::triggered, this, &CMainFrame::OnFileNew);
    // The view does not exist yet when the actions are made, so it is looked up at each trigger,
    // and the command does nothing without one.
    connect(Action(id::file_open), &QAction::triggered, this, [this] {
        if (m_view)
            m_view->OnFileOpen();
    });
    connect(Action(id::file_save), &QAction::triggered, this, &CMainFrame::OnFileSave);
    connect(Action(id::file_save_as), &QAction::triggered, this, &CMainFrame::OnFileSaveAs);
    connect(Action(id::print), &QAction::triggered, this, &CMainFrame::OnFilePrint);
    connect(Action(id::print_preview), &QAction::triggered, this, &CMainFrame::OnFilePrintPreview);
    connect(Action(id::print_setup), &QAction::triggered, this, &CMainFrame::OnFilePrintSetup);
    connect(Action(id::exit), &QAction::triggered, this, &QWidget::close);
    connect(Action(id::context_help), &QAction::triggered, this, [] { QWhatsThis::enterWhatsThisMode(); });
    connect(Action(id::about), &QAction::triggered, this, &CMainFrame::OnAppAbout);
    connect(Action(id::close_app), &QAction::triggered, this, &CMainFrame::OnCloseApp);
    // Wraps a view method without arguments as a slot. The inner lambda copies the method pointer,
    // so it remains valid after this function returns, and reads m_view only when triggered.
    auto to_view = [this](void (CSkolvarView::*handler)()) {
        return [this, handler] {
            if (m_view)
                (m_view->*handler)();
        };
    };
    connect(Action(id::open_view), &QAction::triggered, this, to_view(&CSkolvarView::OnOpenView));
    connect(Action(id::play), &QAction::triggered, this, to_view(&CSkolvarView::OnPlay));
    connect(Action(id::record), &QAction::triggered, this, to_view(&CSkolvarView::OnRecord));

    // The MacrosBar item shows and hides the macro bar, which holds Open,
    // Record and Play; it is hidden at start.
    QAction* macros = Action(id::macros_bar_item);
    macros->setCheckable(true);
    // The bar is made later, in OnCreate, hence the null test.
    connect(macros, &QAction::toggled, this, [this](bool on) {
        if (m_macroBar)
            m_macroBar->setVisible(on);
    });
    QAction* toolbar = Action(id::view_toolbar);
    toolbar->setCheckable(true);
    toolbar->setChecked(true);
    connect(toolbar, &QAction::toggled, this, [this](bool on) {
        if (m_toolBar)
            m_toolBar->setVisible(on);
    });
    QAction* status = Action(id::view_status_bar);
    status->setCheckable(true);
    // Checked before the connection is made, so this does not run the slot; there statusBar()
    // would create the bar ahead of CreateStatusBar.
    status->setChecked(true);
    connect(status, &QAction::toggled, this, [this](bool on) { statusBar()->setVisible(on); });

    // The four slots are permanent; UpdateRecentFiles only changes their text and visibility.
    // Capturing i by value ties each action to its position in the list, not to a particular file.
    for (int i = 0; i < 4; ++i) {
        m_recentActions[i] = new QAction(this);
        m_recentActions[i]->setObjectName(id::name(id::recent_file + i));
        connect(m_recentActions[i], &QAction::triggered, this, [this, i] { OnOpenRecentFile(i); });
    }
    // Stands in the File menu while the recent list is empty, and is disabled because it opens
    // nothing.
    m_recentPlaceholder = new QAction(tr("Recent File"), this);
    m_recentPlaceholder->setEnabled(false);
}

void CMainFrame::CreateMenus()
{
    m_fileMenu = menuBar()->addMenu(tr("&File"));
    for (int command : {id::file_new, id::file_open, id::file_save, id::file_save_as})
        m_fileMenu->addAction(Action(command));
    m_fileMenu->addSeparator();
    for (int command : {id::print, id::print_preview, id::print_setup})
        m_fileMenu->addAction(Action(command));
    m_fileMenu->addSeparator();
    m_fileMenu->addAction(m_recentPlaceholder);
    for (QAction* a : m_recentActions)
        m_fileMenu->addAction(a);
    m_fileMenu->addSeparator();
    m_fileMenu->addAction(Action(id::exit));
    // Called once the slots are in the menu, so that the unused ones are hidden from the start.
    UpdateRecentFiles();

    QMenu* edit = menuBar()->addMenu(tr("&Edit"));
    edit->addAction(Action(id::edit_undo));
    edit->addSeparator();
    for (int command : {id::edit_cut, id::edit_copy, id::edit_paste})
        edit->addAction(Action(command));

    QMenu* view = menuBar()->addMenu(tr("&View"));
    view->addAction(Action(id::view_toolbar));
    view->addAction(Action(id::view_status_bar));
    QMenu* visualization = view->addMenu(tr("Visualization"));
    for (int command : {id::function_bar_item, id::magnify_bar_item, id::standard_view_bar_item})
        visualization->addAction(Action(command));
    view->addAction(Action(id::macros_bar_item));

    QMenu* help = menuBar()->addMenu(tr("&Help"));
    help->addAction(Action(id::help_finder));
    help->addAction(Action(id::context_help));
    help->addSeparator();
    help->addAction(Action(id::about));
}

// A 0 in the command list stands for a separator; each other entry must be an id from
// CreateActions, since the looked-up action is added without a test.
bool CMainFrame::CreateToolBar()
{
    m_toolBar = new QToolBar(this);
    m_toolBar->setObjectName(id::name(id::main_frame));
    m_toolBar->setIconSize(QSize(16, 15));
    for (int command : {id::file_new, id::file_open, id::file_save, 0, id::edit_cut, id::edit_copy, id::edit_paste, 0,
                        id::print, 0, id::about, id::context_help, id::close_app}) {
        if (command == 0)
            m_toolBar->addSeparator();
        else
            m_toolBar->addAction(Action(command));
    }
    return true;
}

bool CMainFrame::CreateStatusBar()
{
    QStatusBar* bar = statusBar();
    // Stretch 1 gives the message pane all the width the coordinate panes leave free.
    m_panes[0] = new QLabel(text::ready);
    bar->addWidget(m_panes[0], 1);
    // Sample texts used only for measuring: "X=" with 20 spaces, plus 8 pixels, sets the minimum
    // width, so the panes do not shift as shorter coordinates come and go.
    const QString sizing[3] = {"X=" + QString(20, ' '), "Y=" + QString(21, ' '), "Z=" + QString(21, ' ')};
    const int ids[3] = {id::pane_x, id::pane_y, id::pane_z};
    for (int k = 0; k < 3; ++k) {
        QLabel* pane = new QLabel;
        pane->setObjectName(id::name(ids[k]));
        pane->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        pane->setMinimumWidth(pane->fontMetrics().horizontalAdvance(sizing[k]) + 8);
        bar->addPermanentWidget(pane);
        // Pane 0 is the message, so X, Y and Z are panes 1, 2 and 3 for SetPaneText.
        m_panes[k + 1] = pane;
    }
    m_panes[0]->setObjectName("pane0");
    return true;
}

// All controls sit on one panel that is added to the tool bar as a single widget. The member
// pointers set here are what SetBarControl and GetBarControl work on.
bool CMainFrame::CreateFunctionBar()
{
    m_functionBar = new QToolBar(this);
    m_functionBar->setObjectName(id::name(id::function_bar));
    auto* panel = new QWidget(m_functionBar);
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(4, 0, 4, 0);

    // Adds a label and a combo box to the row and returns the box. It captures the local panel and
    // row by reference, so it is usable only inside this method.
    auto list = [&](int control, const QString& label, const QStringList& entries) {
        row->addWidget(new QLabel(label, panel));
        auto* box = new QComboBox(panel);
        box->setObjectName(id::name(control));
        box->addItems(entries);
        // Reserves room for ten characters, since the function list starts with a single entry.
        box->setMinimumContentsLength(10);
        row->addWidget(box);
        return box;
    };
    auto check = [&](int control, const QString& label) {
        auto* box = new QCheckBox(label, panel);
        box->setObjectName(id::name(control));
        row->addWidget(box);
        return box;
    };
    m_objectList = list(id::object_list, "Object: ", {"Det", "UpVal", "DownVal"});
    m_objectList->setEnabled(false);
    m_functionList = list(id::function_list, " Function: ", {text::none});
    // The position in this list is the number OnViewChange passes to SetStandardView, so the order
    // of the entries is part of that call's meaning.
    m_viewList = list(id::view_list, "View:", {"Front", "Back", "Left", "Right", "Top", "Bottom"});
    m_legendBox = check(id::legend_box, "Legend");
    m_grayscaleBox = check(id::grayscale_box, "Grayscale");
    m_vertexBox = check(id::vertex_box, "Vertex");
    m_skBox = check(id::sk_box, "SK");
    m_skBox->setEnabled(false);
    row->addStretch(1);
    m_functionBar->addWidget(panel);

    // Only the user's choices notify: setting a control from the program does not.
    connect(m_functionList, &QComboBox::activated, this, &CMainFrame::OnFunctionChange);
    connect(m_viewList, &QComboBox::activated, this, &CMainFrame::OnViewChange);
    connect(m_legendBox, &QCheckBox::clicked, this, &CMainFrame::OnLegend);
    connect(m_grayscaleBox, &QCheckBox::clicked, this, &CMainFrame::OnGrayscale);
    connect(m_vertexBox, &QCheckBox::clicked, this, &CMainFrame::OnVertex);
    return true;
}

// Built from the same actions as the menus; 0 again stands for a separator.
bool CMainFrame::CreateMacroBar()
{
    m_macroBar = new QToolBar(this);
    m_macroBar->setObjectName(id::name(id::macro_bar));
    m_macroBar->setIconSize(QSize(16, 15));
    for (int command : {id::open_view, id::save_view, 0, id::play, 0, id::record}) {
        if (command == 0)
            m_macroBar->addSeparator();
        else
            m_macroBar->addAction(Action(command));
    }
    return true;
}

// Null is accepted and detaches the view; the commands that need one then do nothing.
void CMainFrame::SetActiveView(CSkolvarView* view)
{
    m_view = view;
    if (m_view) {
        m_view->OnActivateView(true);
        m_view->setFocus();
    }
}

// Kinds 1 and 2 take a list position, 3 to 6 take zero or nonzero for a check box, and other kinds
// are ignored. The controls are used without a null test, so CreateFunctionBar must have run. The
// handlers are not called: a caller that wants the view or legend to follow must update them
// itself.
void CMainFrame::SetBarControl(int kind, int value)
{
    switch (kind) {
    case 1: m_functionList->setCurrentIndex(value); break;
    case 2: m_viewList->setCurrentIndex(value); break;
    case 3: m_legendBox->setChecked(value != 0); break;
    case 4: m_grayscaleBox->setChecked(value != 0); break;
    case 5: m_vertexBox->setChecked(value != 0); break;
    case 6: m_skBox->setChecked(value != 0); break;
    default: break;
    }
}

// Lists give their position and boxes 0 or 1. A result of -1 means an unknown kind, a control not
// yet created, or a list with nothing selected.
int CMainFrame::GetBarControl(int kind) const
{
    switch (kind) {
    case 1: return m_functionList ? m_functionList->currentIndex() : -1;
    case 2: return m_viewList ? m_viewList->currentIndex() : -1;
    case 3: return m_legendBox ? m_legendBox->isChecked() : -1;
    case 4: return m_grayscaleBox ? m_grayscaleBox->isChecked() : -1;
    case 5: return m_vertexBox ? m_vertexBox->isChecked() : -1;
    case 6: return m_skBox ? m_skBox->isChecked() : -1;
    default: return -1;
    }
}

// A pane number outside 0 to 3, or a pane not created yet, is ignored, so this may be called
// before OnCreate.
void CMainFrame::SetPaneText(int pane, const QString& text)
{
    if (pane >= 0 && pane < 4 && m_panes[pane])
        m_panes[pane]->setText(text);
}

QString CMainFrame::PaneText(int pane) const
{
    return pane >= 0 && pane < 4 && m_panes[pane] ? m_panes[pane]->text() : QString();
}

// The view is recoloured first and the legend refreshed after it. OnLegend runs even without a
// view, so the title and labels follow the selected name while the legend is hidden too.
void CMainFrame::OnFunctionChange()
{
    if (m_view)
        m_view->ColorByFunction();
    OnLegend();
}

void CMainFrame::OnViewChange()
{
    if (m_view)
        m_view->SetStandardView(m_viewList->currentIndex());
}

// Serves both the Legend box and a change of function. The contents are refreshed whether or not
// the box is checked, so a legend shown later is already up to date.
void CMainFrame::OnLegend()
{
    const QString name = m_functionList && m_functionList->currentIndex() >= 0 ? m_functionList->currentText()
                                                                               : text::none;
    const bool checked = m_legendBox->isChecked();
    const std::string key = name.toStdString();
    // Without a view both limits are 0, and the legend is still filled.
    const float minimum = m_view ? m_view->Functions().GetMinByName(key) : 0.0f;
    const float maximum = m_view ? m_view->Functions().GetMaxByName(key) : 0.0f;
    m_legend->SetLegend(minimum, maximum, name);
    // SetLegend has already stored the same flag; this call adds the repaint of the colour bar.
    m_legend->SetTemperatureMode(name == "T");

    ViewerState& state = viewer_state();
    // The legend is positioned only the first time it is shown; afterwards the flag in the viewer
    // state keeps it where the user moved it.
    if (checked && !state.legend_placed) {
        // Once: at the bottom-left of the main window's client area.
        const QPoint client_bottom_left = mapToGlobal(QPoint(0, height()));
        // The legend's top goes its own height plus 20 pixels above the client area's lower edge:
        // with the edge at 1000 and a height of 242 it is 1000 - 242 - 20 = 738.
        const int own_height = m_legend->frameGeometry().height();
        m_legend->move(client_bottom_left.x(), client_bottom_left.y() - own_height - 20);
        m_legend->show();
        m_legend->raise();
        state.legend_placed = true;
    } else {
        // Unchecking the box hides the window without destroying it, so contents and position last
        // until it is shown again.
        m_legend->setVisible(checked);
    }
}

// The view and the legend each keep their own grey setting, so both must be told, or the bar would
// show colours the workpiece does not have.
void CMainFrame::OnGrayscale()
{
    const bool on = m_grayscaleBox->isChecked();
    if (m_view)
        m_view->SetGrayscale(on);
    m_legend->SetGrayMode(on);
}

void CMainFrame::OnVertex()
{
    if (m_view)
        m_view->SetVertexMarker(m_vertexBox->isChecked());
}

// The legend is a separate window without a parent, so it has to be hidden on its own. Quitting
// ends the event loop in main, which then calls ExitInstance.
void CMainFrame::OnCloseApp()
{
    // At once and without a question, even while recording.
    m_legend->hide();
    hide();
    QApplication::quit();
}

// Runs at the end of OnCreate and on each titleChanged signal of the document.
void CMainFrame::UpdateTitle()
{
    setWindowTitle(m_document->GetTitle() + " - " + text::app_title);
}

// Brings the menu in line with the recent list and must be called after each change to it. Without
// a list all four slots are hidden and the placeholder shows; entries past the fourth have no
// slot.
void CMainFrame::UpdateRecentFiles()
{
    const QStringList files = m_recent ? m_recent->Files() : QStringList();
    m_recentPlaceholder->setVisible(files.isEmpty());
    for (int i = 0; i < 4; ++i) {
        const bool used = i < files.size();
        m_recentActions[i]->setVisible(used);
        // The first slot reads "&1 visual.tmp", which makes the digit its access key. The file
        // name is inserted by the last arg call, so a "%1" within a name is not replaced.
        if (used)
            m_recentActions[i]->setText(QString("&%1 %2").arg(i + 1).arg(QFileInfo(files[i]).fileName()));
    }
}

void CMainFrame::OnFileNew()
{
    // A new, empty document; the scene stays as it is.
    m_document->OnNewDocument();
}

// A document without a path has nowhere to be written, so the command becomes Save As, which
// reports its own failure.
void CMainFrame::OnFileSave()
{
    if (m_document->GetPathName().isEmpty()) {
        OnFileSaveAs();
        return;
    }
    if (!m_document->OnSaveDocument(m_document->GetPathName()))
        prompts().message(this, text::save_document_failed);
}

void CMainFrame::OnFileSaveAs()
{
    const QString path = prompts().save_file(this, text::document_filter);
    // An empty path means no file was chosen; document and recent list stay as they were.
    if (path.isEmpty())
        return;
    if (!m_document->OnSaveDocument(path)) {
        prompts().message(this, text::save_document_failed);
        return;
    }
    // Reached only after a successful save, so a path that failed never enters the list. The name
    // is taken from the document, not from the prompt.
    if (m_recent)
        m_recent->Add(m_document->GetPathName());
    UpdateRecentFiles();
}

void CMainFrame::OnOpenRecentFile(int index)
{
    // Guards against a missing list and against a position past its end.
    if (!m_recent || index >= m_recent->Files().size())
        return;
    // Held in its own variable because Add and Remove below change the list it comes from.
    const QString path = m_recent->Files()[index];
    if (m_document->OnOpenDocument(path)) {
        m_recent->Add(path);
    } else {
        prompts().message(this, text::open_document_failed);
        // An entry that cannot be opened is taken off the list, so the following ones move up a
        // slot when the menu is refreshed.
        m_recent->Remove(index);
    }
    UpdateRecentFiles();
}

void CMainFrame::OnFilePrint()
{
    // The view draws nothing for printing: the pages come out blank.
    QPrinter printer;
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() == QDialog::Accepted) {
        // Creating the painter starts the print job, and its destruction at the end of this block
        // finishes it.
        QPainter painter(&printer);
    }
}

void CMainFrame::OnFilePrintPreview()
{
    QPrintPreviewDialog preview(this);
    // The same begin and end of a painter as in OnFilePrint, here on the preview's printer, so the
    // preview shows an empty page too.
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, [](QPrinter* printer) { QPainter painter(printer); });
    preview.exec();
}

void CMainFrame::OnFilePrintSetup()
{
    QPrinter printer;
    QPageSetupDialog dialog(&printer, this);
    dialog.exec();
}

void CMainFrame::OnAppAbout()
{
    CAboutDlg about(this);
    about.exec();
}

}  // namespace skolvar
