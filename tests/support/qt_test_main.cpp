// The main of the test programs that need the application object: windows are drawn by the
// offscreen platform, so no screen is needed (also when ctest lists the tests).
#include <QApplication>
#include <gtest/gtest.h>

#include "app/dialogs.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zantrovelle"));
    // No test ever waits on a window: unanswered dialogs take their first button.
    DialogService::Headless = true;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
