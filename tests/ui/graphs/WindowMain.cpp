/*
 * Runs every Google Test case in one offscreen QApplication that stays alive when test windows
 * close.
 */
#include <gtest/gtest.h>

#include <QApplication>

#include "tests/graphs/RecordingGraphics.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
