#include "sanitizeroptions.h"

#include <QApplication>
#include <QCoreApplication>

#include <gtest/gtest.h>

FRAMELIGHT_ASAN_DEFAULT_OPTIONS

// Every test runs with an application object on the main thread, so that main-thread continuations, timers and
// queued calls work. Widget tests get a QApplication, the rest the lighter QCoreApplication.
int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
#ifdef FRAMELIGHT_TEST_WIDGETS
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    return RUN_ALL_TESTS();
}
