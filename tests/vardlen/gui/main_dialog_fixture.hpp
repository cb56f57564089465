// A fresh main dialog in a scratch directory holding the example material
// database, shown and active, on a calculation object at its start state.
#pragma once

#include "qt_support.hpp"
#include "support/scratch_dir.hpp"
#include "vardlen/gui/CDrawingParamsDlg.hpp"
#include "vardlen/core/pass_calculation.hpp"

#include "platform/qt/report_list.hpp"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>

class MainDialog : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    void recreate_dialog();
    // A fresh calculation object (the dialog goes with the old one).
    void reset_calculation();
    vardlen::PassCalculation& calc() { return *calculation; }
    QString text(int id) const { return dialog->text(id); }
    // Types `value` over the whole text of the edit, as a user would.
    void type(int id, const QString& value);
    void click(int id);
    int bar(int row) const;
    // Types D0 and the D1 of the first rows.
    void open_rows(double d0, std::initializer_list<double> d1);
    // A route document with these D1 from row 1 on: friction 0.01 r in row r,
    // die angles 6 and 12 degrees in rows 2 and 3, D0 = 11, the second material,
    // elongation 1.21 in row 1 and a drawing force of 400 in row 4.
    static void write_route(const char* path, std::initializer_list<double> d1);
    // Types `name` into the file dialog `w` and accepts it.
    static void choose_file(QWidget* w, const QString& name);
    // Clicks the button `id` as a user who gives up the route on screen: the
    // question whether to save it, when it comes, is answered Discard, a file
    // dialog is given `file`, and a message is added to `messages` (when
    // given) and closed.  Returns how many times the question came.
    int click_discarding(int id, const QString& file = {}, QStringList* messages = nullptr);

    std::unique_ptr<testing_support::ScratchDir> scratch;
    std::unique_ptr<vardlen::PassCalculation> calculation;
    std::unique_ptr<vardlen::CDrawingParamsDlg> dialog;
};
