// Recording the view actions and the recorded view files.
#include "skolvar/main_frame.hpp"
#include "skolvar/prompts.hpp"
#include "skolvar/resource.hpp"
#include "skolvar/skolvar_view.hpp"
#include "skolvar/viewer_state.hpp"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>

#include <chrono>

namespace skolvar {

namespace {
// Steady clock, so a change of the wall clock doesn't disturb the times; its start point is
// arbitrary, so only the difference between two counts has a meaning.
std::int64_t tick_count()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The chosen file's name; the current directory moves to its folder.
QString enter_folder_of(const QString& chosen)
{
    const QFileInfo info(chosen);
    // The bare name returned here resolves only because of this move. The current directory
    // belongs to the whole process, so later relative paths start from this folder too.
    QDir::setCurrent(info.absolutePath());
    return info.fileName();
}
}  // namespace

// Start and end share this one handler: the toggle is flipped first, and its new value picks the
// branch. It lives in the process-wide state, so it is shared by every view.
void CSkolvarView::OnRecord()
{
    ViewerState& state = viewer_state();
    state.record_toggle = !state.record_toggle;
    if (state.record_toggle) {
        prompts().message(this, text::recording);
        CMainFrame* frame = Frame();
        const int position = frame && frame->FunctionList() ? frame->FunctionList()->currentIndex() : 0;
        m_recorder.start(m_body ? m_body->transform().rows() : platform::scene::Matrix4().rows(), position);
        return;
    }
    prompts().message(this, text::end_recording);
    const QString chosen = prompts().save_file(this, text::view_filter);
    // A cancelled save returns with the toggle already off and finish() not called.
    if (chosen.isEmpty())
        return;
    m_fileName = enter_folder_of(chosen);
    if (!write_recorded_view(m_fileName.toStdString(), m_recorder.view())) {
        // Kept as after a cancelled save: the next Record starts anew.
        prompts().message(this, m_fileName + ": the file cannot be written");
        return;
    }
    // Reached only once the file is written, so a failed write doesn't finish the recorder.
    m_recorder.finish();
}

void CSkolvarView::RecordEvent(int code)
{
    if (m_recorder.record(code, tick_count(), viewer_state().latest_event) == ViewRecorder::Outcome::full)
        prompts().message(this, text::recording_full);
}

void CSkolvarView::OnOpenView()
{
    const QString chosen = prompts().open_file(this, text::view_filter);
    if (chosen.isEmpty())
        return;
    m_fileName = enter_folder_of(chosen);
    const RecordedViewResult read = read_recorded_view(m_fileName.toStdString(), m_fileName.toStdString());
    if (!read.opened)
        return;
    // An error ends the load before the recorder is touched, while a warning is shown and the view
    // still loads. By now m_fileName and the current directory have changed in either case.
    if (!read.error.empty()) {
        prompts().message(this, QString::fromStdString(read.error));
        return;
    }
    if (!read.warning.empty())
        prompts().message(this, QString::fromStdString(read.warning));
    m_recorder.load(read.view);
    OnPlay();
}

void CSkolvarView::OnPlay()
{
    // Recordings are kept, not replayed.
}

}  // namespace skolvar
