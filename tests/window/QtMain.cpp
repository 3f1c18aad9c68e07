// The test program of the model window: GoogleTest inside a QApplication.  Without a
// platform chosen it runs offscreen, so the tests need no display and show nothing.

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Counter"));
    return RUN_ALL_TESTS();
}
