#include <gtest/gtest.h>

#include <QApplication>

#include "core/App.h"
#include "pipeline/RecordingDeleter.h"

int main(int argc, char** argv) {
    // The tests never need a display (test discovery runs without the test environment).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    App application;
    // A deletion that waits for a process to close its file waits on a clock
    // that moves on at once, unless a test gives it one of its own.
    RecordingDeleter::setDefaultPause([](std::chrono::milliseconds) { return true; });
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
