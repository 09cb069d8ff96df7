// Not a test: opens the terminal window on a simulated box, runs a few commands in it and
// saves a picture of the window.   term_screenshot OUT.png
#include <QApplication>
#include <QLineEdit>
#include <QPixmap>
#include <QTest>

#include <cstdio>

#include "app/dialogs.h"
#include "app/paths.h"
#include "app/tform1.h"
#include "boxsim.h"
#include "forms/simplewaitform.h"
#include "forms/telnetform.h"
#include "term/tnemulvt.h"

// Exit codes: 0 when the picture is saved, 1 when no prompt came or saving failed, 2 without an
// output path, which is checked before the box is started.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    BoxSimOptions o;
    o.timeoutSec = 120;
    BoxSim box(o);
    // The first typed command prints this /.version.
    box.Exec("mkdir -p /var/bin /var/tuxbox/plugins && echo 'Zantrovelle test image' > /.version");
    ProgramFolderOverride = QStringLiteral(ZT_RESOURCES_DIR "/");
    DialogService::Headless = true;
    Form1 = new TForm1();
    Form1->show();
    Form1->IP->setText(QString::fromStdString(box.Address()));
    SimpleWaitForm = new TSimpleWaitForm(Form1);
    TelnetForm = new TTelnetForm(Form1);
    Form1->SBsmartTelnetClick();
    // qWaitFor keeps the event loop running, without which the terminal could not receive the
    // login.
    if (!QTest::qWaitFor([] { return TelnetForm->TermPromptSeen; }, 15000)) {
        std::fprintf(stderr, "no prompt\n");
        return 1;
    }
    QTest::qWait(300);
    for (const char* line : {"cat .version", "ls -l /", "df /tmp"}) {
        QTest::keyClicks(TelnetForm->TnEmulVT1, QString::fromLatin1(line));
        QTest::keyClick(TelnetForm->TnEmulVT1, Qt::Key_Return);
        // A fixed pause, not a wait for the next prompt: a slow answer would be missing from the
        // picture.
        QTest::qWait(500);
    }
    // The file name's suffix picks the image format.
    const bool ok = TelnetForm->grab().save(QString::fromLocal8Bit(argv[1]));
    delete Form1;
    return ok ? 0 : 1;
}
