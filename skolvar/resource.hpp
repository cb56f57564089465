// Resource, control and command ids of the viewer, and its fixed texts.  The
// ids name the widgets and actions (as their object names), so that scripts
// and tests find them as users of the viewer know them.
#pragma once

#include <QString>

namespace skolvar::id {

// Windows and bars.
constexpr int about_box = 100;
constexpr int function_bar = 103;
constexpr int main_frame = 128;   // the standard toolbar, the document template
constexpr int legend = 135;
constexpr int macro_bar = 151;

// Controls of the function bar and the legend.
constexpr int function_list = 1001;
constexpr int legend_box = 1002;
constexpr int object_list = 1003;
constexpr int legend_group = 1006;
constexpr int legend_first_label = 1007;  // to 1013, top to bottom
constexpr int view_list = 1016;
constexpr int grayscale_box = 1017;
constexpr int vertex_box = 1018;
constexpr int sk_box = 1019;

// Commands.
constexpr int function_bar_item = 32779;
constexpr int magnify_bar_item = 32780;
constexpr int standard_view_bar_item = 32781;
constexpr int open_view = 32783;
constexpr int play = 32784;
constexpr int save_view = 32785;
constexpr int record = 32789;
constexpr int macros_bar_item = 32790;
constexpr int close_app = 32791;
constexpr int file_new = 57600;
constexpr int file_open = 57601;
constexpr int file_save = 57603;
constexpr int file_save_as = 57604;
constexpr int print_setup = 57606;
constexpr int print = 57607;
constexpr int print_preview = 57609;
constexpr int recent_file = 57616;
constexpr int edit_copy = 57634;
constexpr int edit_cut = 57635;
constexpr int edit_paste = 57637;
constexpr int edit_undo = 57643;
constexpr int about = 57664;
constexpr int exit = 57665;
constexpr int help_finder = 57667;
constexpr int context_help = 57669;
constexpr int help = 57670;
constexpr int default_help = 57671;
constexpr int view_toolbar = 59392;
constexpr int view_status_bar = 59393;

// Status bar panes after the message pane.
constexpr int pane_x = 59138;
constexpr int pane_y = 59139;
constexpr int pane_z = 59140;

inline QString name(int id) { return QString::number(id); }

}  // namespace skolvar::id

namespace skolvar::text {

inline const QString app_title = QStringLiteral("skolvar");
inline const QString untitled = QStringLiteral("Untitled");
inline const QString ready = QStringLiteral("Ready");
inline const QString none = QStringLiteral("None");
inline const QString legend_caption = QStringLiteral("View legend");
inline const QString mesh_file = QStringLiteral("visual.tmp");
inline const QString names_file = QStringLiteral("funcname.dat");
inline const QString mesh_filter = QStringLiteral("Temporary files(*.tmp)|*.tmp|All files(*.*)|*.*|");
inline const QString view_filter = QStringLiteral("Standard view files (*.svf)|*.svf|All files(*.*)|*.*|");
inline const QString document_filter = QStringLiteral("All Files (*.*)|*.*||");
inline const QString close_app_tip = QStringLiteral("Close application & return to previous window");
inline const QString no_opengl = QStringLiteral("Failed to create an OpenGL context");
inline const QString restore_colour = QStringLiteral("Restore standard color");
inline const QString vertex_colour_failed = QStringLiteral("D3DRM_OK");
inline const QString recording = QStringLiteral("Recording");
inline const QString end_recording = QStringLiteral("End recording");
inline const QString recording_full = QStringLiteral("Recording stopped: a recording holds at most 1000 events");
inline const QString open_document_failed = QStringLiteral("Failed to open document.");
inline const QString save_document_failed = QStringLiteral("Failed to save document.");

}  // namespace skolvar::text
