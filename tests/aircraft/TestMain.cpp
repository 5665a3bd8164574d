/*
 * Runs all tests inside a QCoreApplication with one App object alive.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "core/App.h"

int main(int argc, char** argv) {
    QCoreApplication qapp(argc, argv);
    App application;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
