// Dialogs built from a fixed template, on Qt Widgets.
//
// A dialog is laid out in dialog units (a quarter of the average character width
// and an eighth of the character height of the dialog font), so that its
// controls keep their positions and proportions whatever the font.  Every
// control carries its numeric identifier as its Qt object name ("1088"), through
// which the dialog code and the tests address it.
//
// Values travel between the controls and the dialog's own members in whole
// exchanges (DoDataExchange): a reading takes every control into its member in
// order, with the member's checks, and stops at the first refused field with a
// message that names the field and its range, leaving the focus on it; a writing
// puts every member back.  Read-only fields only show their members, a real
// with as many of its 15 digits as the field has room for.  Writing a value into a control never runs the
// control's change handler: those answer the user's own edits only.
//
// Enter runs OnOK wherever the focus is, except on a push button, which Enter
// then presses; Escape and the window's close button run OnCancel.  No push
// button is ever a default button that Enter in a field would press.  The window menu of
// the title bar is not reachable from Qt, so the dialog offers its own: Alt+Space
// or a right click on the dialog's background opens it, with the usual entries
// and those the dialog appends.
#pragma once

#include <QDialog>
#include <QFont>
#include <QRect>
#include <QString>

#include <functional>
#include <map>
#include <string>
#include <vector>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;

namespace platform {

class ReportList;

// A rectangle in dialog units.
struct DluRect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
};

// The conversion of dialog units to pixels for one font.
class DialogUnits {
public:
    explicit DialogUnits(const QFont& font);
    int x(int dlu) const { return (dlu * base_x_ + 2) / 4; }
    int y(int dlu) const { return (dlu * base_y_ + 4) / 8; }
    QRect rect(const DluRect& r) const;
    int base_x() const { return base_x_; }
    int base_y() const { return base_y_; }

private:
    int base_x_;
    int base_y_;
};

// The font of every dialog.
QFont dialog_font();

// Results of DoModal.
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;

// Commands of the window menu.
inline constexpr int kSysMinimize = 0xF020;
inline constexpr int kSysMaximize = 0xF030;
inline constexpr int kSysClose = 0xF060;
inline constexpr int kSysRestore = 0xF120;

class Dialog;

// One reading (saving) or writing of all values of a dialog.  After the first
// refused field every further call does nothing, so the members after it keep
// their values; a refused value is not stored, the member keeps the value it
// had before the reading, and the refused text stays in its field (writings
// leave it alone) until the user changes it or the member gets a new value.
class DataExchange {
public:
    DataExchange(Dialog& dialog, bool saving) : dialog_(dialog), saving_(saving) {}

    bool saving() const { return saving_; }
    bool failed() const { return failed_; }

    // Text of an edit as a real, an integer or a string; the forms with bounds
    // refuse a value outside low .. high when reading.
    void text(int id, double& value);
    void text(int id, double& value, double low, double high);
    void text(int id, int& value);
    void text(int id, int& value, int low, int high);
    void text(int id, std::string& value);
    // State of a check box, 0 or 1.
    void check(int id, int& value);

    // Refuses the field just read with the dialog's own reason (readings only);
    // its member goes back to the value it had before.
    void refuse(const QString& reason);

private:
    template <class T>
    void read_number(int id, T& value, const T* low, const T* high);
    void fail(int id, const QString& message);

    Dialog& dialog_;
    bool saving_;
    bool failed_ = false;
    int last_id_ = 0;
    std::function<void()> undo_last_;
};

class Dialog : public QDialog {
public:
    enum Style : unsigned {
        kStylePlain = 0,
        kStyleMinMax = 1,  // minimise and maximise boxes in the title bar
    };
    enum EditStyle : unsigned {
        kEditPlain = 0,
        kEditReadOnly = 1,
        kEditNoBorder = 2,
        kEditDisabled = 4,
    };

    // A dialog of width x height dialog units under `caption`.
    Dialog(QWidget* parent, const QString& caption, int width, int height,
           unsigned style = kStylePlain);
    ~Dialog() override;

    const DialogUnits& units() const { return units_; }

    // Building the template.  `field` names an edit in the messages of the
    // exchange ("D1, pass 3").
    QLineEdit* add_edit(int id, const DluRect& r, const QString& field,
                        unsigned style = kEditPlain);
    QPushButton* add_button(int id, const QString& text, const DluRect& r);
    QCheckBox* add_check(int id, const QString& text, const DluRect& r);
    QComboBox* add_combo(int id, const DluRect& r, bool editable);
    QProgressBar* add_bar(int id, const DluRect& r);
    ReportList* add_report_list(int id, const DluRect& r);
    QLabel* add_label(const QString& text, const DluRect& r,
                      Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter);
    QGroupBox* add_group(const QString& title, const DluRect& r);
    QLabel* add_picture(const QPixmap& picture, const DluRect& r);

    // Controls by identifier.
    QWidget* item(int id) const;
    template <class W>
    W* item_as(int id) const { return qobject_cast<W*>(item(id)); }
    QString field_name(int id) const;

    // Writes `value` into the edit `id` as a writing of the exchange does,
    // and only there: the other fields keep what they show, a text being
    // typed included.
    void show_value(int id, double value);

    void enable(int id, bool on);
    bool is_enabled(int id) const;
    void set_text(int id, const QString& text);
    QString text(int id) const;
    void set_check(int id, int state);
    int check(int id) const;
    // Bars: positions outside the range show as the nearest end.
    void set_bar_range(int id, int low, int high);
    void set_bar_pos(int id, int pos);

    // Handlers.  Edit changes are the user's edits only; focus handlers run
    // when the focus leaves the control within the dialog.
    void on_click(int id, std::function<void()> handler);
    void on_edit_change(int id, std::function<void()> handler);
    void on_focus_lost(int id, std::function<void()> handler);
    void on_select(int id, std::function<void()> handler);

    // Data exchange in whole; false when a field was refused.
    virtual void DoDataExchange(DataExchange& dx);
    bool UpdateData(bool saving = true);
    bool in_exchange() const { return exchange_depth_ > 0; }

    // Life of the dialog.  create() runs OnInitDialog once; DoModal creates the
    // dialog if needed, centres it and runs it until EndDialog.
    bool create();
    int DoModal();
    virtual bool OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    void EndDialog(int result);

    // Window menu.
    void append_system_menu_separator();
    void append_system_menu_item(int command, const QString& text);
    void show_system_menu(const QPoint& global_position);
    QMenu* system_menu() const { return system_menu_; }
    virtual void OnSysCommand(int command);

    void show_minimised();
    void show_maximised();
    void set_icon(const QPixmap& big, const QPixmap& small);

    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class DataExchange;
    void register_control(int id, QWidget* w);
    void report_refusal(int id, const QString& message);

    DialogUnits units_;
    std::map<int, QWidget*> controls_;
    std::map<QObject*, std::function<void()>> focus_handlers_;
    // Fields showing a refused text, each with the test whether its member
    // still holds the value it had when the text was refused.
    std::map<int, std::function<bool()>> refused_;
    QMenu* system_menu_ = nullptr;
    int exchange_depth_ = 0;
    bool reporting_ = false;
    bool created_ = false;
};

}  // namespace platform
