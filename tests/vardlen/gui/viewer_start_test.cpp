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
