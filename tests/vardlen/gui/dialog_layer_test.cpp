// The dialog layer: numbers, whole data exchanges with their refusals, the
// handlers, the keys, bars, the report list and the file dialogs.
#include "platform/qt/dialog.hpp"
#include "platform/qt/file_dialog.hpp"
#include "platform/qt/numbers.hpp"
#include "platform/qt/process.hpp"
#include "platform/qt/report_list.hpp"
#include "qt_support.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

using gui_test::MessageRecorder;
using gui_test::ModalHandler;
using platform::DluRect;

// Fifteen significant digits hide the error a conversion leaves in the last bits of a double,
// while 100/81 still shows as many digits as a double reliably carries.
TEST(DialogNumbers, RealsShowWithFifteenDigitsAndReadPlainDecimal)
{
    EXPECT_EQ(platform::format_real(6.0), "6");
    EXPECT_EQ(platform::format_real(0.03), "0.03");
    EXPECT_EQ(platform::format_real(100.0 / 81.0), "1.23456790123457");
    // The last two factors undo each other up to rounding, so a value converted forth and back
    // shows as a plain 6 again.
    EXPECT_EQ(platform::format_real(6.0 * 0.017453292222222222 * 57.295780490442965), "6");
    EXPECT_EQ(platform::format_real(-1e-5), "-1e-05");

    // An empty or blank text reads as 0. The decimal comma, hexadecimal, "inf" and "nan" are
    // refused although the C library's strtod accepts some of them, and 1e400 is refused because
    // it exceeds the range of a double.
    const struct {
        const char* text;
        bool ok;
        double value;
    } cases[] = {{"12", true, 12.0},     {" -0.5 ", true, -0.5}, {"+.5", true, 0.5},
                 {"1.5e3", true, 1500.0}, {"", true, 0.0},      {"   ", true, 0.0},
                 {"7.", true, 7.0},       {"1,5", false, 0},    {"abc", false, 0},
                 {"1e", false, 0},        {"inf", false, 0},    {"nan", false, 0},
                 {"0x10", false, 0},      {"1e400", false, 0},  {"--1", false, 0},
                 {".", false, 0}};
    for (const auto& c : cases) {
        const auto read = platform::parse_real(c.text);
        EXPECT_EQ(read.has_value(), c.ok) << '"' << c.text << '"';
        // The value is compared only for texts that should be read, so a text accepted by mistake
        // fails once, at the check above.
        if (read && c.ok) {
            EXPECT_EQ(*read, c.value) << c.text;
        }
    }
    EXPECT_EQ(platform::parse_integer(" 12 "), 12);
    EXPECT_EQ(platform::parse_integer("+3"), 3);
    // Unlike parse_real, an empty text is no integer and does not stand for 0.
    EXPECT_FALSE(platform::parse_integer(""));
    EXPECT_FALSE(platform::parse_integer("1.5"));
    // This lies beyond 2147483647, the largest 32-bit integer, and must be refused rather than
    // wrapped or cut.
    EXPECT_FALSE(platform::parse_integer("99999999999"));
}

namespace {

// A small dialog with three checked edits, a box and a button.
class SampleDialog : public platform::Dialog {
public:
    // Start values of the exchanged members. create() shows them, so field 10 begins as "1" and
    // field 17 as "0.5".
    double first = 1.0;
    double ranged = 5.0;
    double last = 2.0;
    double shown = 0.5;
    int box = 0;
    // Counters for the tests: the overrides below and the two handlers set in the constructor
    // raise them.
    int ok_runs = 0;
    int cancel_runs = 0;
    int changes = 0;
    int focus_losses = 0;

    // The controls are made here and not in create(), so tests of geometry and bars can use a
    // dialog that was never created or shown.
    SampleDialog() : platform::Dialog(nullptr, QStringLiteral("Sample"), 200, 100)
    {
        add_edit(10, DluRect{5, 5, 40, 12}, QStringLiteral("First"));
        add_edit(11, DluRect{5, 20, 40, 12}, QStringLiteral("Ranged"));
        add_edit(12, DluRect{5, 35, 40, 12}, QStringLiteral("Last"));
        add_check(13, QStringLiteral("Box"), DluRect{5, 50, 40, 12});
        add_button(14, QStringLiteral("Push"), DluRect{60, 5, 40, 14});
        add_bar(15, DluRect{60, 25, 100, 10});
        add_combo(16, DluRect{60, 40, 60, 50}, true)->addItems({"a", "b"});
        add_edit(17, DluRect{5, 65, 40, 12}, QStringLiteral("Shown"), kEditReadOnly);
        on_edit_change(10, [this] { ++changes; });
        on_focus_lost(10, [this] { ++focus_losses; });
    }
    // One list of calls serves both directions: UpdateData(true) reads the fields into the
    // members, UpdateData(false) writes the members out. The order matters when reading, because a
    // refusal stops it: fields listed earlier are already stored, later ones keep their members.
    void DoDataExchange(platform::DataExchange& dx) override
    {
        dx.text(10, first);
        // The limits belong to the permitted range: 20 is accepted, 25 and -3 are refused.
        dx.text(11, ranged, 0.0, 20.0);
        dx.text(12, last);
        dx.check(13, box);
        dx.text(17, shown);
        dx.text(12, last);
    }
    void OnOK() override
    {
        // Counted before the base class reads the fields, so a run that ends in a refusal counts
        // as well.
        ++ok_runs;
        platform::Dialog::OnOK();
    }
    void OnCancel() override
    {
        ++cancel_runs;
        platform::Dialog::OnCancel();
    }
};

// Key presses and focus changes reach the controls reliably only in an active window. A failed
// wait ends this helper alone, not the test that called it.
void show_active(QWidget& w)
{
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
}

}  // namespace

TEST(DialogExchange, RefusedFieldStopsTheReadingWithAMessageAndTheFocus)
{
    SampleDialog dialog;
    dialog.create();
    show_active(dialog);
    EXPECT_EQ(dialog.text(10), "1");
    EXPECT_EQ(dialog.text(11), "5");

    // Field 10 gets a good value, field 11 one above its limit of 20, and the two controls after
    // it good values that must not arrive.
    dialog.set_text(10, "3.5");
    dialog.set_text(11, "25");
    dialog.set_text(12, "9");
    dialog.set_check(13, 1);
    // It has to exist before the reading starts, so that the refusal's message lands in its list.
    MessageRecorder recorder;
    EXPECT_FALSE(dialog.UpdateData(true));
    ASSERT_EQ(recorder.messages().size(), 1);
    EXPECT_EQ(recorder.messages()[0], "Ranged: enter a number between 0 and 20.");
    EXPECT_EQ(dialog.first, 3.5);   // read before the refused field
    EXPECT_EQ(dialog.ranged, 5.0);  // the refused value is not stored
    EXPECT_EQ(dialog.last, 2.0);    // fields after it keep their values
    EXPECT_EQ(dialog.box, 0);
    EXPECT_EQ(dialog.focusWidget(), dialog.item(11));

    // A text that is no number gets the same message as a number out of range.
    dialog.set_text(11, "x");
    EXPECT_FALSE(dialog.UpdateData(true));
    dialog.set_text(11, "20");
    dialog.set_text(12, "");
    EXPECT_TRUE(dialog.UpdateData(true));
    EXPECT_EQ(dialog.ranged, 20.0);
    EXPECT_EQ(dialog.last, 0.0);  // an empty field reads as 0
    EXPECT_EQ(dialog.box, 1);
    // The "x" added the second message; the successful reading after it added none.
    ASSERT_EQ(recorder.messages().size(), 2);
    EXPECT_EQ(recorder.messages()[1], "Ranged: enter a number between 0 and 20.");

    // A refused text stays in its field through writings, until the member
    // gets a new value.
    dialog.set_text(11, "-3");
    EXPECT_FALSE(dialog.UpdateData(true));
    dialog.UpdateData(false);
    EXPECT_EQ(dialog.text(11), "-3");
    // Until here the member still held the 20 of the last accepted reading, so the writing before
    // had nothing new to show. The change to 7 is what replaces the refused text.
    dialog.ranged = 7.0;
    dialog.UpdateData(false);
    EXPECT_EQ(dialog.text(11), "7");
}

TEST(DialogExchange, ReadOnlyFieldsOnlyShowTheirValues)
{
    SampleDialog dialog;
    dialog.create();
    EXPECT_EQ(dialog.text(17), "0.5");
    // The field will show "nan", a text parse_real refuses. The reading below succeeds all the
    // same, which shows that a read-only field is left out of it.
    dialog.shown = std::nan("");
    dialog.UpdateData(false);
    EXPECT_EQ(dialog.text(17), "nan");
    dialog.set_text(12, "4");
    EXPECT_TRUE(dialog.UpdateData(true));
    EXPECT_EQ(dialog.last, 4.0);
    EXPECT_TRUE(std::isnan(dialog.shown));
}

TEST(DialogExchange, OnlyTheUsersEditsRunTheChangeHandler)
{
    SampleDialog dialog;
    dialog.create();
    show_active(dialog);
    // Neither a writing from the members nor set_text counts as an edit by the user. Without this
    // rule, a change handler that writes fields itself could set itself off again.
    dialog.first = 42.0;
    dialog.UpdateData(false);
    dialog.set_text(10, "7");
    EXPECT_EQ(dialog.changes, 0);
    QTest::keyClicks(dialog.item(10), "12");
    // One run for each typed character.
    EXPECT_EQ(dialog.changes, 2);
}

TEST(DialogExchange, FocusLeavingTheFieldRunsItsHandlerButNotDuringARefusal)
{
    SampleDialog dialog;
    dialog.create();
    show_active(dialog);
    // A field can lose the focus only after it has had it, so field 10 takes it first and then
    // passes it to field 12.
    dialog.item(10)->setFocus(Qt::TabFocusReason);
    dialog.item(12)->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(dialog.focus_losses, 1);

    // A refusal puts the focus on the refused field and shows its message
    // while the first field holds the focus: no handler runs meanwhile.
    dialog.item(10)->setFocus(Qt::TabFocusReason);
    // Field 10 still holds a valid number, so the reading gets past it and stops at field 11,
    // where -1 is below the lower limit of 0.
    dialog.set_text(11, "-1");
    MessageRecorder recorder;
    dialog.UpdateData(true);
    EXPECT_EQ(recorder.messages().size(), 1);
    EXPECT_EQ(dialog.focus_losses, 1);
}

TEST(DialogKeys, EnterRunsOnOkOrPressesTheFocusedButtonAndEscapeCancels)
{
    SampleDialog dialog;
    dialog.create();
    show_active(dialog);
    auto* push = dialog.item_as<QPushButton>(14);
    // QDialog sends Enter to its default button, and an auto-default button can become that one.
    // With both off, Enter in another control is left to OnOK.
    EXPECT_FALSE(push->isDefault());
    EXPECT_FALSE(push->autoDefault());

    // An edit, a check box and a combo box. Each accepted Enter closes the dialog, so it is shown
    // again at the start of each round.
    for (int id : {10, 13, 16}) {
        dialog.show();
        dialog.item(id)->setFocus();
        const int before = dialog.ok_runs;
        QTest::keyClick(dialog.item(id), Qt::Key_Return);
        EXPECT_EQ(dialog.ok_runs, before + 1) << id;
    }
    // A push button with the focus takes Enter itself.
    int pushed = 0;
    dialog.on_click(14, [&] { ++pushed; });
    dialog.show();
    push->setFocus();
    QTest::keyClick(push, Qt::Key_Return);
    EXPECT_EQ(pushed, 1);
    // Still the three runs of the loop: the button used up the key, and OnOK did not run as well.
    EXPECT_EQ(dialog.ok_runs, 3);
    EXPECT_TRUE(dialog.isVisible());
    // Left over from the last accepted Enter; showing the dialog again has not cleared it.
    EXPECT_EQ(dialog.result(), platform::kIdOk);

    // A refused field keeps the dialog open.
    dialog.show();
    dialog.set_text(11, "99");
    dialog.item(10)->setFocus();
    {
        MessageRecorder recorder;
        // Enter on the number pad is a key code of its own, Key_Enter instead of Key_Return, and
        // has to act alike.
        QTest::keyClick(dialog.item(10), Qt::Key_Enter, Qt::KeypadModifier);
        EXPECT_EQ(recorder.messages().size(), 1);
    }
    EXPECT_TRUE(dialog.isVisible());

    // Cancelling does not depend on the fields: the dialog closes although field 11 still holds
    // the refused 99.
    QTest::keyClick(dialog.item(10), Qt::Key_Escape);
    EXPECT_EQ(dialog.cancel_runs, 1);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), platform::kIdCancel);
}

TEST(DialogControls, BarsShowPositionsBeyondTheirRangeAtTheNearestEnd)
{
    SampleDialog dialog;
    dialog.set_bar_range(15, 0, 50);
    const struct {
        int pos;
        int shown;
    } cases[] = {{1, 1}, {17, 17}, {50, 50}, {51, 50}, {-5, 0}, {0, 0}};
    // QProgressBar ignores a value outside its range and keeps the one before. Position -5 follows
    // a bar standing at 50, so only real limiting brings it to 0.
    for (const auto& c : cases) {
        dialog.set_bar_pos(15, c.pos);
        EXPECT_EQ(dialog.item_as<QProgressBar>(15)->value(), c.shown) << c.pos;
    }
}

TEST(DialogControls, DialogUnitsKeepTheTemplateProportions)
{
    SampleDialog dialog;
    const platform::DialogUnits& u = dialog.units();
    // Only lower bounds are checked here. The sizes below are computed with the same units, so the
    // test depends on no fixed pixel count.
    EXPECT_GT(u.base_x(), 3);
    EXPECT_GT(u.base_y(), 8);
    EXPECT_EQ(dialog.item(10)->geometry(), u.rect(DluRect{5, 5, 40, 12}));
    EXPECT_EQ(dialog.width(), u.x(200));
    EXPECT_EQ(dialog.height(), u.y(100));
    // The id in decimal is also the object name, which the layout test prints to tell which
    // control failed.
    EXPECT_EQ(dialog.item(12)->objectName(), "12");
}

TEST(DialogSystemMenu, AppendedEntriesReachOnSysCommand)
{
    struct MenuDialog : platform::Dialog {
        int last = 0;
        MenuDialog() : platform::Dialog(nullptr, "Menu", 100, 50, kStyleMinMax) {}
        void OnSysCommand(int command) override { last = command; }
    } dialog;
    dialog.append_system_menu_separator();
    dialog.append_system_menu_item(16, QStringLiteral("&About sample..."));
    const QList<QAction*> actions = dialog.system_menu()->actions();
    ASSERT_FALSE(actions.isEmpty());
    // The ampersand that marks the shortcut letter stays in the text. The entry was appended last,
    // so it is the last action of the menu.
    EXPECT_EQ(actions.back()->text(), "&About sample...");
    actions.back()->trigger();
    EXPECT_EQ(dialog.last, 16);
}

TEST(ReportList, NewRowsGoAboveAndLabelEditsAreRefused)
{
    QWidget parent;
    platform::ReportList list(&parent);
    list.insert_column(0, "No", 40);
    list.insert_column(1, "EL", 40);
    EXPECT_EQ(list.headerItem()->text(1), "EL");
    list.insert_item(0, "1");
    list.set_item_text(0, 1, "a");
    // Inserting at 0 moves the row "a" down to index 1, so from here on index 0 means the newer
    // row.
    list.insert_item(0, "1");
    list.set_item_text(0, 1, "b");
    ASSERT_EQ(list.item_count(), 2);
    EXPECT_EQ(list.item_text(0, 1), "b");
    EXPECT_EQ(list.item_text(1, 1), "a");
    // Row 5 and column 2 do not exist: the call reports false and adds nothing.
    EXPECT_FALSE(list.set_item_text(5, 1, "x"));
    EXPECT_FALSE(list.set_item_text(0, 2, "x"));
    // A position past the end appends the row, and the result is the index it really got.
    EXPECT_EQ(list.insert_item(99, "9"), 2);

    // Editing a label starts, but its end is refused: the label keeps its text.
    parent.show();
    list.setCurrentItem(list.topLevelItem(0), 0);
    list.editItem(list.topLevelItem(0), 0);
    auto* editor = list.findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setText("changed");
    QTest::keyClick(editor, Qt::Key_Return);
    gui_test::settle();
    EXPECT_EQ(list.item_text(0, 0), "1");
    // Item views delete a closed editor later, through a posted event. Unless that event is
    // delivered now, findChild could return the old editor.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The handler decides whether the new label is kept; with none set, as above, the edit is
    // refused.
    list.set_label_edit_end([](int, const QString&) { return true; });
    list.editItem(list.topLevelItem(1), 0);
    editor = list.findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setText("kept");
    QTest::keyClick(editor, Qt::Key_Return);
    gui_test::settle();
    EXPECT_EQ(list.item_text(1, 0), "kept");
}

TEST(FileDialog, FilterDefaultExtensionAndCancel)
{
    // The filter is a list of description and pattern pairs closed by "||". Only the descriptions
    // are kept, as Qt takes the pattern from their parentheses.
    EXPECT_EQ(platform::name_filters("Drawing Files (*.mvp)|*.mvp|All Files (*.*)|*.*||"),
              QStringList({"Drawing Files (*.mvp)", "All Files (*.*)"}));

    const QString dir = QDir::tempPath();
    platform::FileDialogOptions options;
    options.open = false;
    options.filter = "Drawing Files (*.mvp)|*.mvp|All Files (*.*)|*.*||";
    options.default_extension = "mvp";
    // A route.mvp already in the temporary folder must not raise a question that the handler below
    // does not expect.
    options.confirm_overwrite = false;
    {
        // Set up before the call, because run_file_dialog returns only after someone has closed
        // its dialog.
        ModalHandler handler([&](QWidget* w) {
            auto* dialog = qobject_cast<QFileDialog*>(w);
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->nameFilters().size(), 2);
            dialog->setDirectory(dir);
            // The user types a name without an extension and accepts.
            auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
            ASSERT_NE(name, nullptr);
            name->setText("route");
            // QFileDialog declares accept() protected while QDialog has it public. The call is
            // virtual, so the file dialog's own version still runs.
            static_cast<QDialog*>(dialog)->accept();
        });
        const auto chosen = platform::run_file_dialog(nullptr, options);
        ASSERT_TRUE(chosen.has_value());
        EXPECT_EQ(*chosen, QDir(dir).absoluteFilePath("route.mvp"));
    }
    {
        ModalHandler handler([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
        options.open = true;
        options.file_must_exist = false;
        // A cancelled dialog gives an empty result, not an empty path.
        EXPECT_FALSE(platform::run_file_dialog(nullptr, options).has_value());
    }
}

TEST(CompanionProgram, LiesBesideTheExecutable)
{
    // The path is built from the folder of the running program, so the current folder has no
    // influence on it.
    EXPECT_EQ(platform::companion_program("skolvar"),
              QDir(QCoreApplication::applicationDirPath()).absoluteFilePath("skolvar"));
    EXPECT_TRUE(QDir::isAbsolutePath(platform::companion_program("skolvar")));
}
