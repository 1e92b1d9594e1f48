/*
 * Passes if a Qt application object exists while the tests run.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>

TEST(TablesHarness, RunsHeadless) { EXPECT_NE(QCoreApplication::instance(), nullptr); }
