/*
 * Asks which storage medium of the box to use and leaves its mount point in ChosenMedium. Choose
 * is the entry: it runs the dialog, whose showEvent calls Prepare to clear the last choice and
 * enable the buttons by Form1's MediaPresent flags, and Pick stores the path and ends it. A queued
 * entry in ScriptedChoices answers instead, without a window but under the same flags.
 */
#include "deviceform.h"

#include "ui_deviceform.h"

#include <QStyle>

#include "app/tform1.h"
#include "forms/waitform.h"

TDeviceForm* DeviceForm = nullptr;
// Static, so all instances share one queue; each Choose call uses up one entry from the front.
std::deque<std::string> TDeviceForm::ScriptedChoices;

namespace {
constexpr int kResultOk = 1;
// Differs from QDialog::Rejected, which is 0 and is what Escape gives; Choose turns both into this
// value.
constexpr int kResultCancel = 2;
} // namespace

TDeviceForm::TDeviceForm(QWidget* parent) : QDialog(parent), ui(new Ui::TDeviceForm) {
    ui->setupUi(this);
    SpeedButton4 = ui->SpeedButton4;
    SpeedButton1 = ui->SpeedButton1;
    SpeedButton2 = ui->SpeedButton2;
    SpeedButton3 = ui->SpeedButton3;
    BitBtn1 = ui->BitBtn1;
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(320, 186);
    SpeedButton4->setIcon(style()->standardIcon(QStyle::SP_DriveFDIcon));
    SpeedButton1->setIcon(style()->standardIcon(QStyle::SP_DriveCDIcon));
    SpeedButton2->setIcon(style()->standardIcon(QStyle::SP_DriveHDIcon));
    SpeedButton3->setIcon(style()->standardIcon(QStyle::SP_DriveNetIcon));
    connect(SpeedButton4, &QToolButton::clicked, this, [this] { Pick("/mnt/cf"); });
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { Pick("/mnt/usb"); });
    connect(SpeedButton2, &QToolButton::clicked, this, [this] { Pick("/hdd"); });
    connect(SpeedButton3, &QToolButton::clicked, this, [this] { Pick("/mnt/nfs"); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] {
        ChosenMedium.clear();
        done(kResultCancel);
    });
}

TDeviceForm::~TDeviceForm() {
    delete ui;
}

void TDeviceForm::Pick(const char* mountPoint) {
    // Stored before done(), so the path is in place when exec() returns in Choose.
    ChosenMedium = mountPoint;
    done(kResultOk);
}

void TDeviceForm::Prepare() {
    ChosenMedium.clear();
    if (!Form1)
        return;
    setWindowTitle(Form1->GetStr(79));
    // The flags are read as they stand now, so they have to be up to date before Choose is called.
    SpeedButton4->setEnabled(Form1->MediaPresentCF);
    SpeedButton1->setEnabled(Form1->MediaPresentUSB);
    SpeedButton2->setEnabled(Form1->MediaPresentHDD);
    SpeedButton3->setEnabled(Form1->MediaPresentNFS);
}

int TDeviceForm::Choose() {
    if (!ScriptedChoices.empty()) {
        Prepare();
        // Copied, because pop_front destroys the entry that front() refers to.
        const std::string want = ScriptedChoices.front();
        ScriptedChoices.pop_front();
        const std::pair<const char*, QToolButton*> buttons[] = {{"/mnt/cf", SpeedButton4},
                                                                {"/mnt/usb", SpeedButton1},
                                                                {"/hdd", SpeedButton2},
                                                                {"/mnt/nfs", SpeedButton3}};
        // The text must equal a mount point exactly and its button must be enabled: "/mnt/usb"
        // with MediaPresentUSB false gives 2 and leaves ChosenMedium empty, as Prepare cleared it.
        for (const auto& [mp, button] : buttons)
            if (want == mp && button->isEnabled()) {
                ChosenMedium = mp;
                return kResultOk;
            }
        return kResultCancel;
    }
    const int r = exec();
    // Escape does not pass through BitBtn1's handler, so the choice is cleared here for every
    // result but OK.
    if (r != kResultOk)
        ChosenMedium.clear();
    return r == kResultOk ? kResultOk : kResultCancel;
}

void TDeviceForm::showEvent(QShowEvent* e) {
    CenterOnMainWindow(this);
    Prepare();
    QDialog::showEvent(e);
}
