#include <QApplication>

#include "app/startup.h"

#ifdef ZT_SIMULATED_BOX_BUILD
#include <cstdlib>

#include "config/update_rules.h"
#endif

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zantrovelle"));
#ifdef ZT_SIMULATED_BOX_BUILD
    // The build for the simulated box asks a server of the tester's for the version file.
    if (const char* url = std::getenv("ZT_UPDATE_URL"))
        update::VersionFileUrlOverride = url;
#endif
    const bool started = CreateWindows();
    const int rc = started ? app.exec() : 1;
    DestroyWindows();
    return rc;
}
