/*
 * Starts a whole viewer for a test, with its input files copied into a scratch directory, and
 * drives it through its own widgets and key events. The directory, settings path, viewer state and
 * prompts are set up before the application exists, because its start already reads files and may
 * show messages. The destructor reverses this: the application exits before the earlier prompts
 * return.
 */
#include "viewer_harness.hpp"

#include "skolvar/key_codes.hpp"
#include "skolvar/viewer_state.hpp"

#include <QComboBox>
#include <QSettings>
#include <QTest>

#include <filesystem>

namespace skolvar_testing {

ViewerHarness::ViewerHarness(const QStringList& fixtures, bool with_names)
{
    namespace fs = std::filesystem;
    for (const QString& f : fixtures)
        fs::copy_file(testing_support::data_file("skolvar/" + f.toStdString()), scratch_.path() / f.toStdString());
    if (with_names)
        fs::copy_file(testing_support::data_file("../../examples/funcname.dat"), scratch_.path() / "funcname.dat");
    // Qt applies a new path only to QSettings objects created afterwards, so this precedes the
    // application.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(scratch_.path().string()));
    skolvar::viewer_state().reset();
    previous_ = skolvar::set_prompts(&prompts_);
    app_ = std::make_unique<skolvar::CSkolvarApp>();
    if (!app_->InitInstance({}))
        throw std::runtime_error("the viewer did not start");
    app_->MainFrame()->resize(1000, 700);
    QCoreApplication::processEvents();
}

ViewerHarness::~ViewerHarness()
{
    app_->ExitInstance();
    skolvar::set_prompts(previous_);
}

QStringList ViewerHarness::function_names() const
{
    QStringList names;
    const QComboBox* list = frame()->FunctionList();
    for (int i = 0; i < list->count(); ++i)
        names << list->itemText(i);
    return names;
}

void ViewerHarness::choose_function(const QString& name)
{
    QComboBox* list = frame()->FunctionList();
    const int position = list->findText(name);
    list->setCurrentIndex(position);
    // Setting the index alone does not emit activated, which Qt keeps for choices by the user.
    emit list->activated(position);
}

void ViewerHarness::press(int code)
{
    const auto [key, modifiers] = skolvar::qt_key(code);
    QTest::keyClick(view(), static_cast<Qt::Key>(key), modifiers);
}

QPoint ViewerHarness::screen_point(float x, float y, float z) const
{
    int sx = 0, sy = 0;
    view()->ProjectToScreen({x, y, z}, sx, sy);
    return {sx, sy};
}

}  // namespace skolvar_testing
