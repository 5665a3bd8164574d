#include <gtest/gtest.h>

#include <QGuiApplication>

#include "RecordingGraphics.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Text is measured on the recorder's known metrics unless a test says otherwise.
    GTSetScratchFactory([] { return std::make_unique<RecordingGraphics>(); });
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
