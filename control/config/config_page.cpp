// The configuration page's controls and their handlers (media, resets, settings transfer,
// update check; the connection fields and the language choice are wired elsewhere).
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

#include "app/tform1.h"

// Call it once, after the controls exist: a second call would connect each signal again and run
// every handler twice per click.
void TForm1::SetupConfigPage() {
    SB_ScegliSettings->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    SB_ScegliSettings->setIconSize(QSize(22, 22));
    CB_Tlist1->setChecked(true);
    CB_Tlist2->setChecked(true);
    // Sending starts out disabled, and nothing in this method turns it on again.
    SB_inviaSettings->setEnabled(false);

    connect(SB_configure, &QToolButton::clicked, this, &TForm1::SB_configureClick);
    connect(SB_ScegliSettings, &QToolButton::clicked, this, &TForm1::SB_ScegliSettingsClick);
    connect(SB_riceviSettings, &QPushButton::clicked, this, &TForm1::SB_riceviSettingsClick);
    connect(SB_inviaSettings, &QPushButton::clicked, this, &TForm1::SB_inviaSettingsClick);
    // The stick and card buttons end in the same MountClick and FormatClick, which differ only by
    // the Medium they are given.
    connect(MountUsbStick, &QPushButton::clicked, this, &TForm1::MountUsbStickClick);
    connect(FormatUsbStick, &QPushButton::clicked, this, &TForm1::FormatUsbStickClick);
    connect(MountCF, &QPushButton::clicked, this, &TForm1::MountCFClick);
    connect(formatCF, &QPushButton::clicked, this, &TForm1::FormatCFClick);
    connect(SBsoftReset, &QPushButton::clicked, this, &TForm1::SBsoftResetClick);
    connect(SBhardReset, &QPushButton::clicked, this, &TForm1::SBhardResetClick);
    // This handler just calls SBsoftResetClick, so both buttons ask the same question and do the
    // same soft restart.
    connect(SB_MBreset, &QPushButton::clicked, this, &TForm1::SB_MBresetClick);
    connect(SB_checkupdate, &QPushButton::clicked, this, &TForm1::SB_checkupdateClick);
}
