#include <QApplication>

#include "app/startup.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zantrovelle"));
    const bool started = CreateWindows();
    const int rc = started ? app.exec() : 1;
    DestroyWindows();
    return rc;
}
