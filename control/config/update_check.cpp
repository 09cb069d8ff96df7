// The update check of the configuration page: the support site's version file against the
// program's own version label.
#include <QApplication>

#include "app/dialogs.h"
#include "app/links.h"
#include "app/tform1.h"
#include "config/update_rules.h"
#include "forms/startform.h"
#include "net/idhttp.h"

void TForm1::SB_checkupdateClick() {
    // Any failure of the fetch counts as up to date.
    RemoteVersion = kVersionLabel;
    if (StartForm) {
        TIdHTTP& http = *StartForm->IdHTTP1;
        // The window keeps drawing while the request runs (at most its time limit); nothing
        // else can start meanwhile.
        Enable_All_Panels(false);
        http.OnWork = [this] {
            QCoreApplication::processEvents();
            return !StopRequested;
        };
        try {
            RemoteVersion = http.Get(update::VersionFileUrl());
        } catch (const std::exception&) {
        }
        http.OnWork = nullptr;
        Enable_All_Panels(true);
        if (StopRequested)
            return;
    }
    if (!update::IsOtherVersion(RemoteVersion, kVersionLabel)) {
        MyDlg(GetStr(218), mtInformation, mbOK, 0, 0);
        return;
    }
    const QString question = "Zantrovelle " +
                             QString::fromUtf8(update::ShownVersion(RemoteVersion)) + "\r" +
                             GetStr(105) + "\r" + GetStr(106);
    if (MyDlg(question, mtConfirmation, mbYesNo, 0, 64) != mrYes)
        return;
    DialogService::ShellOpen(QString::fromLatin1(kHomePageUrl));
    // The program ends without its close handler: what this run changed is saved first.
    try {
        SAVE_INI();
    } catch (const std::exception& e) {
        MyDlg(QStringLiteral("Unable to save the settings file:\r") + QString::fromUtf8(e.what()) +
                  QStringLiteral("\rZantrovelle stays open so that nothing is lost."),
              mtError, mbOK, 0, 16);
        return;
    }
    EndProgram();
}

void TForm1::EndProgram() {
    EndRequested = true;
    QCoreApplication::exit(0);
}
