// A real main window for tests against a simulated box: offscreen, headless dialogs, its own
// scratch folder, the connection edits set to the box.
#pragma once

#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>

#include <filesystem>
#include <memory>
#include <string>

#include "app/dialogs.h"
#include "app/paths.h"
#include "app/tform1.h"

class FormFixture {
public:
    FormFixture() {
        DialogService::ResetTestHook();
        DialogService::Headless = true;
        // The language texts of the source tree, so messages read as the user sees them.
        ProgramFolderOverride = QStringLiteral(ZT_RESOURCES_DIR "/");
        form = std::make_unique<TForm1>();
        form->InitLocale();
        form->LoadLocale();
        form->PcTempDir = (std::filesystem::path(base.path().toStdString()) / "zttmp").string();
    }
    ~FormFixture() {
        form.reset();
        DialogService::ResetTestHook();
    }

    void SetBox(const std::string& ip, const std::string& login, const std::string& password) {
        form->IP->setText(QString::fromStdString(ip));
        form->Login->setText(QString::fromStdString(login));
        form->Password->setText(QString::fromStdString(password));
    }
    bool ScratchExists() const { return std::filesystem::exists(form->PcTempDir); }
    bool PanelsEnabled() const {
        return form->PageControl1->isEnabled() && form->ButtonPanel1->isEnabled() &&
               form->AboutPanel->isEnabled();
    }
    QString LastShown() const {
        return DialogService::Shown.empty() ? QString() : DialogService::Shown.back().text;
    }

    QTemporaryDir base;
    std::unique_ptr<TForm1> form;
};
