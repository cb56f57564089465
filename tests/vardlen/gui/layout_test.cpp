// The dialogs' layouts: each fits a 1366 x 768 screen, no two controls
// overlap, every control lies inside its dialog and every caption fits.
#include "main_dialog_fixture.hpp"

#include "vardlen/gui/CAboutDlg.hpp"
#include "vardlen/gui/CToolParamsDlg.hpp"

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>

namespace {

// Names a control in a failure message, for example: QLabel 12 "D0" at 5,5 40x12. For anything but
// a label the quotes stay empty.
std::string describe(const QWidget* w)
{
    QString text;
    if (const auto* label = qobject_cast<const QLabel*>(w))
        text = label->text();
    const QRect g = w->geometry();
    return QStringLiteral("%1 %2 \"%3\" at %4,%5 %6x%7")
        .arg(w->metaObject()->className(), w->objectName(), text)
        .arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height())
        .toStdString();
}

// Looks at direct children only, whose geometry shares the dialog's coordinates. Its checks do not
// stop at a failure, so one run reports them all.
void expect_clean_layout(const platform::Dialog& dialog)
{
    const QString name = dialog.windowTitle();
    // Room for a title bar and a panel.
    EXPECT_LE(dialog.width(), 1366) << name.toStdString();
    // The 80 pixels taken off leave 688 for the dialog.
    EXPECT_LE(dialog.height(), 768 - 80) << name.toStdString();
    std::vector<const QWidget*> controls;
    for (const QObject* child : dialog.children()) {
        const auto* w = qobject_cast<const QWidget*>(child);
        // A child window has a place of its own on the screen, and a group box surrounds other
        // controls, so it would count as overlapping them.
        if (!w || w->isWindow() || qobject_cast<const QGroupBox*>(w))
            continue;
        controls.push_back(w);
        const QString what = name + " / " + w->objectName() + " " + w->metaObject()->className();
        EXPECT_TRUE(dialog.rect().contains(w->geometry())) << what.toStdString();
        const QFontMetrics metrics(w->font());
        // A label that shows a picture has no caption to measure.
        if (const auto* label = qobject_cast<const QLabel*>(w); label && label->pixmap().isNull()) {
            EXPECT_LE(metrics.horizontalAdvance(label->text()), w->width()) << what.toStdString();
        }
        if (const auto* button = qobject_cast<const QPushButton*>(w)) {
            // The 6 pixels leave room for the button's frame.
            EXPECT_LE(metrics.horizontalAdvance(button->text()) + 6, w->width())
                << what.toStdString();
        }
        if (const auto* box = qobject_cast<const QCheckBox*>(w)) {
            // The size hint includes the tick box beside the caption.
            EXPECT_LE(box->sizeHint().width(), w->width()) << what.toStdString();
        }
    }
    for (size_t a = 0; a < controls.size(); ++a) {
        // Starting at a + 1 takes each pair once and no control with itself. Controls that merely
        // touch pass: one at x = 5, 40 wide, ends at pixel 44, and its neighbour may begin at 45.
        for (size_t b = a + 1; b < controls.size(); ++b) {
            EXPECT_FALSE(controls[a]->geometry().intersects(controls[b]->geometry()))
                << name.toStdString() << ": " << describe(controls[a]) << " and "
                << describe(controls[b]);
        }
    }
}

}  // namespace

TEST_F(MainDialog, DialogsFitTheScreenWithoutOverlaps)
{
    expect_clean_layout(*dialog);
    vardlen::CToolParamsDlg tools;
    expect_clean_layout(tools);
    vardlen::CAboutDlg about;
    expect_clean_layout(about);
    vardlen::CHelpDlg help;
    expect_clean_layout(help);
}
