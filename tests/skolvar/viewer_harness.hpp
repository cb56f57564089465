// A viewer started in a scratch directory, with scripted message boxes and
// file dialogs, for the window tests.
#pragma once

#include "skolvar/main_frame.hpp"
#include "skolvar/prompts.hpp"
#include "skolvar/skolvar_app.hpp"
#include "skolvar/skolvar_view.hpp"
#include "support/scratch_dir.hpp"

#include <QString>
#include <QStringList>

#include <memory>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace skolvar_testing {

// Records every message; file dialogs answer from a queue (empty: cancelled).
class ScriptedPrompts : public skolvar::Prompts {
public:
    void message(QWidget*, const QString& text) override { messages << text; }
    QString open_file(QWidget*, const QString& filter) override { return next(filter); }
    QString save_file(QWidget*, const QString& filter) override { return next(filter); }

    QStringList messages;
    QStringList answers;
    QStringList filters;

private:
    QString next(const QString& filter)
    {
        filters << filter;
        return answers.isEmpty() ? QString() : answers.takeFirst();
    }
};

class ViewerHarness {
public:
    // Copies the named fixtures of tests/data/skolvar (and the bundled
    // "funcname.dat" when `with_names`) into the scratch directory, then starts.
    explicit ViewerHarness(const QStringList& fixtures = {"visual.tmp"}, bool with_names = true);
    ~ViewerHarness();

    skolvar::CMainFrame* frame() const { return app_->MainFrame(); }
    skolvar::CSkolvarView* view() const { return app_->View(); }
    skolvar::CSkolvarApp& app() { return *app_; }
    ScriptedPrompts& prompts() { return prompts_; }
    const std::filesystem::path& dir() const { return scratch_.path(); }

    QStringList function_names() const;
    // Chooses an entry of the Function list as the user does.
    void choose_function(const QString& name);
    // Presses a key given by its viewer code.
    void press(int code);
    // The screen pixel of a point in body-frame coordinates.
    QPoint screen_point(float x, float y, float z) const;

private:
    testing_support::ScratchDir scratch_;
    ScriptedPrompts prompts_;
    skolvar::Prompts* previous_ = nullptr;
    std::unique_ptr<skolvar::CSkolvarApp> app_;
};

}  // namespace skolvar_testing
