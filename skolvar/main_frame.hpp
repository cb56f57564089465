// The main window: the standard toolbar, the function bar with the Function,
// View and Object lists and the Legend, Grayscale, Vertex and SK boxes, the
// hidden macro bar, the status bar with the picked vertex's X=, Y=, Z= panes,
// the menus, and the legend window.
#pragma once

#include <QMainWindow>

#include <array>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QToolBar;

namespace skolvar {

class CLegendDlg;
class CSkolvarDoc;
class CSkolvarView;
class RecentFileList;

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    CMainFrame(CSkolvarDoc* document, RecentFileList* recent_files);
    ~CMainFrame() override;

    // Window creation: maximised at (0, 0), then the bars; -1 when a bar
    // cannot be made.
    void PreCreateWindow();
    int OnCreate();

    void SetActiveView(CSkolvarView* view);
    CSkolvarView* GetActiveView() const { return m_view; }
    CSkolvarDoc* GetActiveDocument() const { return m_document; }
    CLegendDlg* Legend() const { return m_legend; }

    // Kinds: 1 Function list, 2 View list (selection); 3 Legend, 4 Grayscale,
    // 5 Vertex, 6 SK (check state).
    void SetBarControl(int kind, int value);
    int GetBarControl(int kind) const;  // -1 for an unknown kind

    QComboBox* FunctionList() const { return m_functionList; }
    // Pane 0 is the message pane, 1 to 3 the X=, Y=, Z= panes.
    void SetPaneText(int pane, const QString& text);
    QString PaneText(int pane) const;

    QAction* Action(int command) const;

    // Function bar notifications.
    void OnFunctionChange();
    void OnViewChange();
    void OnLegend();
    void OnGrayscale();
    void OnVertex();

    void OnCloseApp();

private:
    void CreateActions();
    void CreateMenus();
    bool CreateToolBar();
    bool CreateStatusBar();
    bool CreateFunctionBar();
    bool CreateMacroBar();
    void UpdateTitle();
    void UpdateRecentFiles();

    void OnFileNew();
    void OnFileSave();
    void OnFileSaveAs();
    void OnOpenRecentFile(int index);
    void OnFilePrint();
    void OnFilePrintPreview();
    void OnFilePrintSetup();
    void OnAppAbout();

    CSkolvarDoc* m_document;
    RecentFileList* m_recent;
    CSkolvarView* m_view = nullptr;

    // Members in the order the frame keeps them.
    CLegendDlg* m_legend;
    QToolBar* m_macroBar = nullptr;
    QToolBar* m_functionBar = nullptr;
    QToolBar* m_toolBar = nullptr;

    QComboBox* m_objectList = nullptr;
    QComboBox* m_functionList = nullptr;
    QComboBox* m_viewList = nullptr;
    QCheckBox* m_legendBox = nullptr;
    QCheckBox* m_grayscaleBox = nullptr;
    QCheckBox* m_vertexBox = nullptr;
    QCheckBox* m_skBox = nullptr;

    std::array<QLabel*, 4> m_panes{};
    QMenu* m_fileMenu = nullptr;
    std::array<QAction*, 4> m_recentActions{};
    QAction* m_recentPlaceholder = nullptr;
};

}  // namespace skolvar
