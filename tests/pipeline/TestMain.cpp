#include <gtest/gtest.h>

#include <QApplication>

#include "core/App.h"

int main(int argc, char** argv) {
    QApplication qapp(argc, argv);
    App application;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
