// The multiboot page's controls: what each one runs, and how the page looks before a survey.
#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include "app/shape.h"
#include "app/tform1.h"

// Connects the page's buttons, check box and watchdog timer to their TForm1 handlers, then puts
// the widgets into the state they show before a survey. It has to run once, after the widgets
// exist: a second run would connect every signal again, and each click would start its action
// twice.
void TForm1::SetupMultibootPage() {
    SetupImageLists();
    connect(SB_Multiboot, &QToolButton::clicked, this, &TForm1::SB_MultibootClick);
    connect(MB_RefreshSB, &QToolButton::clicked, this, &TForm1::MB_RefreshSBClick);
    connect(SpeedButton1, &QToolButton::clicked, this, &TForm1::MB_RefreshSBClick);
    // The clicked signal comes from the user's click alone, not from setChecked, so handlers and
    // Load_ZtSelCfg can set the box without starting this one. The new state is already in place
    // when the handler reads it.
    connect(CB_enableNFS, &QCheckBox::clicked, this, &TForm1::CB_enableNFSMouseUp);
    connect(NFSTimer, &QTimer::timeout, this, &TForm1::NFSTimerTimer);
    connect(SBboot, &QPushButton::clicked, this, &TForm1::SBbootClick);
    connect(SBrimuovi, &QPushButton::clicked, this, &TForm1::SBrimuoviClick);
    connect(SBrinomina, &QPushButton::clicked, this, &TForm1::SBrinominaClick);
    connect(SBlogo, &QPushButton::clicked, this, &TForm1::SBlogoClick);
    connect(TelnetHereSB, &QPushButton::clicked, this, &TForm1::TelnetHereSBClick);
    connect(SB_rimuoviZtSel, &QPushButton::clicked, this, &TForm1::SB_rimuoviZtSelClick);
    connect(SBbackup, &QPushButton::clicked, this, &TForm1::SBbackupClick);
    connect(SB_imageSize, &QPushButton::clicked, this, &TForm1::SB_imageSizeClick);

    CB_enableNFS->setChecked(false);
    NFSTimer->stop();
    const struct {
        QLabel* icon;
        const char* name;
    } media[] = {{CFicon, "CF"}, {USBicon, "USB"}, {HDDicon, "HDD"}, {NFSicon, "NFS"}};
    for (const auto& m : media)
        m.icon->setText(QString::fromLatin1(m.name));
    // The dots stay hidden until something shows them; the LEDs below are only coloured red and
    // their visibility is left alone.
    for (TShape* dot : {CFhaveimage, USBhaveimage, HDDhaveimage, NFSHaveImage}) {
        dot->SetBrushColor(QColor(0, 80, 255));
        dot->hide();
    }
    for (TShape* led : {CFled, USBled, HDDled, NFSled})
        led->SetBrushColor(QColor(255, 0, 0));
    MB_PBar_percento->setRange(0, 100);
    MB_PBar_percento->setValue(0);
    MB_LB_percento->clear();
    LBL_MB_transf->clear();
}
