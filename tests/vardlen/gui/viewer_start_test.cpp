// Starting the viewer: the program installed beside the executable, by its
// absolute path, in the current directory, without arguments and without
// waiting.  Here a recording stand-in lies beside the test program.
#include "main_dialog_fixture.hpp"

#include "platform/qt/process.hpp"

#include <QFile>
#include <QTest>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// The lines of "viewer-started.txt" once `count` starts are recorded.
std::vector<std::string> wait_for_starts(size_t count)
{
    std::vector<std::string> lines;
    for (int k = 0; k < 500; ++k) {
        lines.clear();
        std::ifstream in("viewer-started.txt");
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        if (lines.size() >= count)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return lines;
}

}  // namespace

TEST(ViewerStart, RunsTheInstalledViewerNotOneInTheCurrentDirectory)
{
    testing_support::ScratchDir dir;
    // A program of the viewer's name planted in the working directory.
    {
        std::ofstream planted("skolvar");
        planted << "#!/bin/sh\ntouch planted-ran.txt\n";
    }
    std::filesystem::permissions("skolvar", std::filesystem::perms::owner_all);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", ".:" + path);

    EXPECT_TRUE(platform::start_companion_program("skolvar"));
    const auto starts = wait_for_starts(1);
    qputenv("PATH", path);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0], "0 " + dir.path().string() + " no-visual.tmp");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(std::filesystem::exists("planted-ran.txt"));
}

TEST(ViewerStart, AMissingViewerIsNoError)
{
    testing_support::ScratchDir dir;
    EXPECT_FALSE(platform::start_companion_program("no-such-viewer"));
}

TEST_F(MainDialog, ViewerButtonWritesItsPassAndStartsTheViewer)
{
    using vardlen::CDrawingParamsDlg;
    // A route just opened has no meshes: nothing to show yet.
    write_route("route.mvp", {9.5});
    {
        gui_test::MessageRecorder recorder([](QWidget* w) { choose_file(w, "route.mvp"); });
        click(CDrawingParamsDlg::kIdOpen);
        ASSERT_TRUE(dialog->is_enabled(CDrawingParamsDlg::kRows[0].viewer));
        click(CDrawingParamsDlg::kRows[0].viewer);
        ASSERT_EQ(recorder.messages().size(), 1);
        EXPECT_EQ(recorder.messages()[0], "Pass 1 has not been calculated yet: press Calc first.");
    }
    EXPECT_FALSE(QFile::exists("visual.tmp"));

    // A pass whose iteration converges: a warning would hold the dialog.
    type(CDrawingParamsDlg::kIdD0, "10");
    type(CDrawingParamsDlg::kRows[0].d1, "9.5");
    type(CDrawingParamsDlg::kRows[0].alf, "6");
    click(CDrawingParamsDlg::kIdCalc);
    ASSERT_EQ(dialog->windowTitle(), "WriteAllPass OK");
    // The second start rewrites "visual.tmp": let the first stand-in record
    // the file's size before it does.
    click(CDrawingParamsDlg::kRows[0].viewer);
    ASSERT_EQ(wait_for_starts(1).size(), 1u);
    click(CDrawingParamsDlg::kRows[0].viewer);
    const auto starts = wait_for_starts(2);
    ASSERT_EQ(starts.size(), 2u);
    const auto size = std::filesystem::file_size("visual.tmp");
    EXPECT_EQ(size, std::filesystem::file_size("visual_1.tmp"));
    const std::string expected =
        "0 " + scratch->path().string() + " visual.tmp=" + std::to_string(size);
    EXPECT_EQ(starts[0], expected);
    EXPECT_EQ(starts[1], expected);
}
