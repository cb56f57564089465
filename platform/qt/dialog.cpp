/*
 * Builds Qt dialogs from positions in dialog units, keeps their controls by number and moves
 * values between those controls and variables of the program. UpdateData runs DoDataExchange with
 * a DataExchange that either shows the variables or reads the fields back; the first refused field
 * is reported, and the exchange calls after it return at once. The text of a refused number is
 * remembered in refused_, so that a later showing does not wipe it out. Controls have to be added
 * before handlers are attached, since the on_ methods look them up by number and do nothing when
 * the number is unknown.
 */
#include "platform/qt/dialog.hpp"

#include "platform/qt/message.hpp"
#include "platform/qt/numbers.hpp"
#include "platform/qt/report_list.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

#include <algorithm>
#include <optional>
#include <type_traits>

namespace platform {

// ---------------------------------------------------------------------------
// Dialog units

DialogUnits::DialogUnits(const QFont& font)
{
    const QFontMetrics metrics(font);
    // The average width of the 52 letters, rounded, and the line height.
    const int letters =
        metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // Integer rounding of the sum over 52: a width of 338 pixels gives 338 / 26 = 13 and (13 + 1)
    // / 2 = 7, the average of 6.5 rounded up. The lower limit keeps the unit from becoming zero.
    base_x_ = std::max(1, (letters / 26 + 1) / 2);
    base_y_ = std::max(1, metrics.height());
}

QRect DialogUnits::rect(const DluRect& r) const
{
    // The size is the difference of the converted edges, not the converted width, so two controls
    // that share an edge in dialog units share it in pixels too, whatever the rounding does.
    const int left = x(r.x);
    const int top = y(r.y);
    return QRect(left, top, x(r.x + r.w) - left, y(r.y + r.h) - top);
}

QFont dialog_font()
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    // A size in pixels, unlike one in points, does not change with the resolution set for the
    // screen, so the units measured from this font stay the same.
    font.setPixelSize(11);
    return font;
}

// ---------------------------------------------------------------------------
// Data exchange

void DataExchange::fail(int id, const QString& message)
{
    // Once this is set, the remaining exchange calls do nothing, which limits an exchange to one
    // message.
    failed_ = true;
    dialog_.report_refusal(id, message);
}

namespace {

QString range_text(double low, double high)
{
    return QStringLiteral("enter a number between %1 and %2.")
        .arg(QString::fromStdString(format_real(low)),
             QString::fromStdString(format_real(high)));
}

QString range_text(int low, int high)
{
    return QStringLiteral("enter an integer between %1 and %2.").arg(low).arg(high);
}

// The pointer is never read; its type lets read_number pick the parser for its T.
std::optional<double> parse(const QString& text, const double*)
{
    return parse_real(text.toStdString());
}

std::optional<int> parse(const QString& text, const int*)
{
    return parse_integer(text.toStdString());
}

QString show(double value, const QLineEdit*) { return QString::fromStdString(format_real(value)); }
QString show(int value, const QLineEdit*) { return QString::number(value); }

// A read-only field shows its value with as many of the 15 digits as its
// width holds, so that a result is never cut off in the middle of a digit.
QString show_fitted(double value, const QLineEdit* edit)
{
    const QFontMetrics metrics(edit->font());
    const int room = edit->contentsRect().width() - edit->textMargins().left() -
                     edit->textMargins().right() - 4;
    QString text;
    // Starts with the most digits and stops at the first text that fits. When not even one digit
    // fits, the one-digit text is shown all the same.
    for (int precision = 15; precision >= 1; --precision) {
        text = QString::fromStdString(format_real(value, precision));
        if (metrics.horizontalAdvance(text) <= room)
            break;
    }
    return text;
}

}  // namespace

// The shared path of the number fields. The limits are either both given or both null, and a test
// of low stands for both. The reference to value is kept in refused_ and undo_last_ beyond this
// call, so the variable has to outlive the dialog's use of them.
template <class T>
void DataExchange::read_number(int id, T& value, const T* low, const T* high)
{
    if (failed_)
        return;
    last_id_ = id;
    undo_last_ = nullptr;
    const auto* edit = dialog_.item_as<QLineEdit>(id);
    const bool read_only = edit && edit->isReadOnly();
    if (!saving_) {
        // A refused text stays in its field until the user changes it or the
        // program gives its member a new value.
        if (const auto refused = dialog_.refused_.find(id); refused != dialog_.refused_.end()) {
            // True while the variable still has the value it had at the refusal. With 5 in the
            // variable and "abc" refused, showing 5 again leaves "abc" in place; once the program
            // sets 7, the entry is dropped and the field shows 7.
            if (refused->second())
                return;
            dialog_.refused_.erase(refused);
        }
        if constexpr (std::is_same_v<T, double>)
            dialog_.set_text(id, read_only ? show_fitted(value, edit) : show(value, edit));
        else
            dialog_.set_text(id, show(value, edit));
        return;
    }
    // A read-only field shows its member and is not read back: the user
    // cannot change it, and a value it cannot show as a number (not a number,
    // an infinity) must not stop the reading of the fields after it.
    if (read_only)
        return;
    const QString field = dialog_.field_name(id);
    const auto read = parse(dialog_.text(id), static_cast<const T*>(nullptr));
    const T kept = value;
    const auto keep_refused_text = [this, id, &value, kept] {
        dialog_.refused_[id] = [&value, kept] { return value == kept; };
    };
    if (!read) {
        const QString what = low ? range_text(*low, *high)
                                 : std::is_same_v<T, int> ? QStringLiteral("enter an integer.")
                                                          : QStringLiteral("enter a number.");
        // Recorded before the message opens, so that a showing of the values in the meantime finds
        // the entry and leaves the user's text alone.
        keep_refused_text();
        fail(id, QStringLiteral("%1: %2").arg(field, what));
        return;
    }
    // Both limits are themselves allowed values. The variable is not written until the test has
    // passed.
    if (low && (*read < *low || *read > *high)) {
        keep_refused_text();
        fail(id, QStringLiteral("%1: %2").arg(field, range_text(*low, *high)));
        return;
    }
    dialog_.refused_.erase(id);
    value = *read;
    // Lets refuse() take back a number that parsed and lay within its limits but fails a test of
    // the caller: the old value returns and the typed text is kept as refused.
    undo_last_ = [&value, kept, keep_refused_text] {
        value = kept;
        keep_refused_text();
    };
}

void DataExchange::text(int id, double& value) { read_number<double>(id, value, nullptr, nullptr); }

void DataExchange::text(int id, double& value, double low, double high)
{
    read_number<double>(id, value, &low, &high);
}

void DataExchange::text(int id, int& value) { read_number<int>(id, value, nullptr, nullptr); }

void DataExchange::text(int id, int& value, int low, int high)
{
    read_number<int>(id, value, &low, &high);
}

void DataExchange::text(int id, std::string& value)
{
    if (failed_)
        return;
    last_id_ = id;
    // Cleared so that a refuse() after this field cannot take back the number field exchanged
    // before it.
    undo_last_ = nullptr;
    if (saving_)
        value = dialog_.text(id).toStdString();
    else
        dialog_.set_text(id, QString::fromStdString(value));
}

void DataExchange::check(int id, int& value)
{
    if (failed_)
        return;
    last_id_ = id;
    undo_last_ = nullptr;
    if (saving_)
        value = dialog_.check(id);
    else
        dialog_.set_check(id, value);
}

// Refuses the field exchanged last, so it has to be called straight after that field's exchange
// call. When values are being shown, or a field has already failed, it does nothing.
void DataExchange::refuse(const QString& reason)
{
    if (failed_ || !saving_)
        return;
    // The old value is put back before the message appears, so nothing that runs during the
    // message sees the refused one.
    if (undo_last_)
        undo_last_();
    fail(last_id_, QStringLiteral("%1: %2").arg(dialog_.field_name(last_id_), reason));
}

// ---------------------------------------------------------------------------
// Dialog

Dialog::Dialog(QWidget* parent, const QString& caption, int width, int height, unsigned style)
    : QDialog(parent), units_(dialog_font())
{
    // The same font as units_ was measured from; with another one the texts would not match the
    // sizes of their controls.
    setFont(dialog_font());
    setWindowTitle(caption);
    Qt::WindowFlags flags = Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                            Qt::WindowCloseButtonHint;
    if (style & kStyleMinMax)
        flags = Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint;
    setWindowFlags(flags);
    const QSize size(units_.x(width), units_.y(height));
    resize(size);
    // The window can grow beyond the given size but not shrink below it, as the controls have
    // fixed positions.
    setMinimumSize(size);

    system_menu_ = new QMenu(this);
    const struct {
        int command;
        const char* text;
    } standard[] = {{kSysRestore, "&Restore"},
                    {kSysMinimize, "Mi&nimize"},
                    {kSysMaximize, "Ma&ximize"},
                    {kSysClose, "&Close"}};
    for (const auto& entry : standard) {
        if (entry.command == kSysClose)
            system_menu_->addSeparator();
        // Without kStyleMinMax the menu keeps Close alone of the four entries.
        if (!(style & kStyleMinMax) && entry.command != kSysClose)
            continue;
        QAction* action = system_menu_->addAction(QString::fromLatin1(entry.text));
        // Copied by value, because the table is gone by the time the entry is chosen.
        const int command = entry.command;
        connect(action, &QAction::triggered, this, [this, command] { OnSysCommand(command); });
    }
}

Dialog::~Dialog() = default;

// The map only refers to the widget; its parent, the dialog, owns it. The number also becomes the
// object name, which field_name falls back on. Registering a number twice makes the later widget
// the one that is found.
void Dialog::register_control(int id, QWidget* w)
{
    w->setObjectName(QString::number(id));
    w->setFont(font());
    controls_[id] = w;
}

QLineEdit* Dialog::add_edit(int id, const DluRect& r, const QString& field, unsigned style)
{
    auto* edit = new QLineEdit(this);
    register_control(id, edit);
    edit->setGeometry(units_.rect(r));
    // This name stands at the head of the messages about a refused value.
    edit->setAccessibleName(field);
    edit->setReadOnly(style & kEditReadOnly);
    edit->setFrame(!(style & kEditNoBorder));
    if (style & kEditNoBorder) {
        // A borderless field reads as text on the dialog.
        QPalette palette = edit->palette();
        palette.setColor(QPalette::Base, palette.color(QPalette::Window));
        edit->setPalette(palette);
    }
    edit->setEnabled(!(style & kEditDisabled));
    edit->setTextMargins(0, 0, 0, 0);
    return edit;
}

QPushButton* Dialog::add_button(int id, const QString& text, const DluRect& r)
{
    auto* button = new QPushButton(text, this);
    register_control(id, button);
    button->setGeometry(units_.rect(r));
    // Keeps QDialog from choosing a button for Enter; keyPressEvent decides that instead.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

QCheckBox* Dialog::add_check(int id, const QString& text, const DluRect& r)
{
    auto* box = new QCheckBox(text, this);
    register_control(id, box);
    box->setGeometry(units_.rect(r));
    box->setAccessibleName(text);
    return box;
}

QComboBox* Dialog::add_combo(int id, const DluRect& r, bool editable)
{
    auto* combo = new QComboBox(this);
    register_control(id, combo);
    combo->setEditable(editable);
    // Enter in an editable box must not add the typed text to the list.
    combo->setInsertPolicy(QComboBox::NoInsert);
    // The template gives the height of the opened list; the closed box is one
    // line high.
    QRect rect = units_.rect(r);
    rect.setHeight(units_.y(12));
    combo->setGeometry(rect);
    return combo;
}

QProgressBar* Dialog::add_bar(int id, const DluRect& r)
{
    auto* bar = new QProgressBar(this);
    register_control(id, bar);
    bar->setGeometry(units_.rect(r));
    bar->setTextVisible(false);
    bar->setRange(0, 100);
    bar->setValue(0);
    return bar;
}

ReportList* Dialog::add_report_list(int id, const DluRect& r)
{
    auto* list = new ReportList(this);
    register_control(id, list);
    list->setGeometry(units_.rect(r));
    return list;
}

QLabel* Dialog::add_label(const QString& text, const DluRect& r, Qt::Alignment align)
{
    auto* label = new QLabel(text, this);
    label->setFont(font());
    label->setGeometry(units_.rect(r));
    label->setAlignment(align);
    return label;
}

QGroupBox* Dialog::add_group(const QString& title, const DluRect& r)
{
    auto* group = new QGroupBox(title, this);
    group->setFont(font());
    group->setGeometry(units_.rect(r));
    // The frame is a sibling of the controls it surrounds, not their parent, so it goes to the
    // bottom of the stack, where it cannot cover them or take their clicks.
    group->lower();
    return group;
}

QLabel* Dialog::add_picture(const QPixmap& picture, const DluRect& r)
{
    auto* label = new QLabel(this);
    label->setGeometry(units_.rect(r));
    label->setPixmap(picture);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

QWidget* Dialog::item(int id) const
{
    const auto found = controls_.find(id);
    return found == controls_.end() ? nullptr : found->second;
}

QString Dialog::field_name(int id) const
{
    const QWidget* w = item(id);
    if (!w)
        return QString::number(id);
    // A control without a name of its own is called by its number.
    return w->accessibleName().isEmpty() ? w->objectName() : w->accessibleName();
}

void Dialog::enable(int id, bool on)
{
    if (QWidget* w = item(id))
        w->setEnabled(on);
}

bool Dialog::is_enabled(int id) const
{
    const QWidget* w = item(id);
    return w && w->isEnabled();
}

void Dialog::show_value(int id, double value)
{
    const auto* edit = item_as<QLineEdit>(id);
    if (!edit)
        return;
    // A value set by the program replaces a refused text, so the entry must go, or the next
    // exchange might still treat the field as refused.
    refused_.erase(id);
    // The qualification is needed because the member function show() of the widget hides the free
    // functions of that name.
    set_text(id, edit->isReadOnly() ? show_fitted(value, edit) : platform::show(value, edit));
}

void Dialog::set_text(int id, const QString& text)
{
    QWidget* w = item(id);
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        // An unchanged text is left alone, so that writing the values back
        // from a handler of the edit the user is typing in keeps the cursor.
        if (edit->text() != text) {
            edit->setText(text);
            // A field the user is not in shows the start of a long number.
            if (!edit->hasFocus())
                edit->setCursorPosition(0);
        }
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        button->setText(text);
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
        combo->setCurrentText(text);
    }
}

QString Dialog::text(int id) const
{
    const QWidget* w = item(id);
    if (const auto* edit = qobject_cast<const QLineEdit*>(w))
        return edit->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(w))
        return button->text();
    if (const auto* combo = qobject_cast<const QComboBox*>(w))
        return combo->currentText();
    return QString();
}

void Dialog::set_check(int id, int state)
{
    // A non-zero state, 2 for instance, checks the box, and check() then gives back 1.
    if (auto* box = item_as<QAbstractButton>(id))
        box->setChecked(state != 0);
}

int Dialog::check(int id) const
{
    const auto* box = item_as<QAbstractButton>(id);
    return box && box->isChecked() ? 1 : 0;
}

void Dialog::set_bar_range(int id, int low, int high)
{
    if (auto* bar = item_as<QProgressBar>(id))
        bar->setRange(low, high);
}

void Dialog::set_bar_pos(int id, int pos)
{
    // QProgressBar ignores a value outside its range, so without the clamp a position past the end
    // would leave the bar where it was.
    if (auto* bar = item_as<QProgressBar>(id))
        bar->setValue(std::clamp(pos, bar->minimum(), bar->maximum()));
}

// A second call for the same button adds a handler and does not replace the first; both then run.
void Dialog::on_click(int id, std::function<void()> handler)
{
    if (auto* button = item_as<QAbstractButton>(id))
        connect(button, &QAbstractButton::clicked, this, [handler] { handler(); });
}

// textEdited is sent for changes made by the user and not for setText, so a handler that writes
// values back through set_text does not call itself.
void Dialog::on_edit_change(int id, std::function<void()> handler)
{
    if (auto* edit = item_as<QLineEdit>(id))
        connect(edit, &QLineEdit::textEdited, this, [handler] { handler(); });
}

void Dialog::on_focus_lost(int id, std::function<void()> handler)
{
    if (QWidget* w = item(id)) {
        // One handler is held per widget: a second call replaces the first.
        focus_handlers_[w] = std::move(handler);
        w->installEventFilter(this);
    }
}

// activated is sent when the user picks an entry, also the one already shown, and not when
// set_text changes the choice.
void Dialog::on_select(int id, std::function<void()> handler)
{
    if (auto* combo = item_as<QComboBox>(id))
        connect(combo, &QComboBox::activated, this, [handler] { handler(); });
}

bool Dialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut) {
        const auto found = focus_handlers_.find(watched);
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // Leaving the field within the dialog counts; the dialog losing the
        // active window (to a message box, a file dialog, another program)
        // does not, and nothing runs while values are exchanged or a refusal
        // is being reported.
        if (found != focus_handlers_.end() && reason != Qt::ActiveWindowFocusReason &&
            reason != Qt::PopupFocusReason && !in_exchange() && !reporting_)
            found->second();
    }
    // The event is passed on even after a handler has run, so the field still does its own work on
    // losing the focus.
    return QDialog::eventFilter(watched, event);
}

void Dialog::DoDataExchange(DataExchange&) {}

bool Dialog::UpdateData(bool saving)
{
    DataExchange dx(*this, saving);
    // A count and not a flag, so that an exchange started inside another does not end the outer
    // one when it finishes.
    ++exchange_depth_;
    DoDataExchange(dx);
    --exchange_depth_;
    // After a failure the fields before the refused one have already been stored; only that field
    // and those after it keep their old values.
    return !dx.failed();
}

void Dialog::report_refusal(int id, const QString& message)
{
    // The message takes the focus from the field, and the flag keeps the field's focus handler
    // from running because of it.
    reporting_ = true;
    message_box(this, message);
    reporting_ = false;
    if (QWidget* w = item(id)) {
        // The focus moves after the message has closed, and the text is selected so that typing
        // replaces it.
        w->setFocus(Qt::OtherFocusReason);
        if (auto* edit = qobject_cast<QLineEdit*>(w))
            edit->selectAll();
    }
}

bool Dialog::create()
{
    // Set before OnInitDialog runs, so a call from within it does not start it again. False may
    // therefore also mean that the dialog had been created earlier.
    if (created_)
        return false;
    created_ = true;
    return OnInitDialog();
}

int Dialog::DoModal()
{
    // Comes before the centring, because OnInitDialog may still change the size. After an earlier
    // create() this call does nothing.
    create();
    if (const QScreen* screen = this->screen()) {
        QRect frame = geometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    return exec();
}

bool Dialog::OnInitDialog()
{
    // Shows the variables for the first time; an override that neither calls this method nor
    // UpdateData(false) leaves the fields as they were added.
    UpdateData(false);
    return true;
}

void Dialog::OnOK()
{
    // A refused field keeps the dialog open, with the focus in that field.
    if (UpdateData(true))
        EndDialog(kIdOk);
}

void Dialog::OnCancel() { EndDialog(kIdCancel); }

// Goes to done() and not to reject(), which leads back to OnCancel and would never end. The result
// is what DoModal returns.
void Dialog::EndDialog(int result) { done(result); }

// Qt calls this when the user closes the window, so the close button and the Close entry of the
// menu take the same way as Escape.
void Dialog::reject() { OnCancel(); }

void Dialog::append_system_menu_separator() { system_menu_->addSeparator(); }

void Dialog::append_system_menu_item(int command, const QString& text)
{
    QAction* action = system_menu_->addAction(text);
    connect(action, &QAction::triggered, this, [this, command] { OnSysCommand(command); });
}

void Dialog::show_system_menu(const QPoint& global_position)
{
    system_menu_->popup(global_position);
}

void Dialog::OnSysCommand(int command)
{
    // The low four bits are masked off: 0x1234 and 0x1230 select the same case. Commands from
    // append_system_menu_item arrive here as well and do nothing unless their masked value equals
    // one of the four.
    switch (command & 0xFFF0) {
    case kSysMinimize: show_minimised(); break;
    case kSysMaximize: show_maximised(); break;
    case kSysRestore: showNormal(); break;
    case kSysClose: close(); break;
    default: break;
    }
}

void Dialog::show_minimised() { showMinimized(); }

void Dialog::show_maximised() { showMaximized(); }

void Dialog::set_icon(const QPixmap& big, const QPixmap& small)
{
    QIcon icon;
    icon.addPixmap(big);
    icon.addPixmap(small);
    setWindowIcon(icon);
}

void Dialog::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    // Enter on the number pad arrives with KeypadModifier set; without the mask it would not count
    // as a plain Enter.
    const auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (key == Qt::Key_Escape && modifiers == Qt::NoModifier) {
        OnCancel();
        return;
    }
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && modifiers == Qt::NoModifier) {
        // A push button that holds the focus takes Enter itself; anywhere else
        // Enter is the dialog's OK.
        if (auto* button = qobject_cast<QPushButton*>(focusWidget());
            button && button->isEnabled() && button->isVisible())
            button->click();
        else
            OnOK();
        return;
    }
    // Alt+Space opens the menu at the top left corner of the dialog's area.
    if (key == Qt::Key_Space && modifiers == Qt::AltModifier) {
        show_system_menu(mapToGlobal(QPoint(0, 0)));
        return;
    }
    // QDialog's own handler is not called, so its treatment of Enter and Escape cannot run beside
    // the one above.
    event->ignore();
}

void Dialog::contextMenuEvent(QContextMenuEvent* event)
{
    // Reached by a right click that the control under the pointer has not used for a menu of its
    // own.
    show_system_menu(event->globalPos());
}

}  // namespace platform
