/*
 * Lays out an icon, two text lines and an OK button in a three-row grid. The widgets are children
 * of the dialog, so Qt deletes them with it, and OK closes the box through accept().
 */
#include "skolvar/about_dlg.hpp"

#include "skolvar/resource.hpp"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QStyle>

namespace skolvar {

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(id::name(id::about_box));
    setWindowTitle(tr("About skolvar"));
    auto* grid = new QGridLayout(this);
    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(32, 32));
    // Spans both text rows.
    grid->addWidget(icon, 0, 0, 2, 1, Qt::AlignTop);
    grid->addWidget(new QLabel(tr("skolvar Version 1.0"), this), 0, 1);
    grid->addWidget(new QLabel(tr("3D viewer of drawing-pass results"), this), 1, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    grid->addWidget(buttons, 2, 0, 1, 2);
}

}  // namespace skolvar
