// Entry of the viewer's window tests: a QApplication around the test cases.
// Listing the cases needs no display and makes none.
#include <QApplication>
#include <QStandardPaths>

#include "support/sanitizer.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
#ifdef SKOLVAR_OFFSCREEN
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
#endif
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    const int status = RUN_ALL_TESTS();
    testing_support::keep_loaded_libraries();  // the GL driver stays for the leak check at exit
    return status;
}
