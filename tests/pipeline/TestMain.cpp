#include <gtest/gtest.h>

#include <QApplication>

#include "core/App.h"

int main(int argc, char** argv) {
    // The tests never need a display (test discovery runs without the test environment).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    App application;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
