#include <gtest/gtest.h>

#include "gui/application.hpp"

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // The window needs no display; a run that names a platform keeps it.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    quorvane::Application application(argc, argv);
    return RUN_ALL_TESTS();
}
