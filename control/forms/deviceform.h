// Medium chooser: one button per medium, enabled only for the media present.
#pragma once

#include <QDialog>
#include <deque>
#include <string>

namespace Ui {
class TDeviceForm;
}

class QToolButton;
class QPushButton;

class TDeviceForm : public QDialog {
    Q_OBJECT
public:
    explicit TDeviceForm(QWidget* parent = nullptr);
    ~TDeviceForm() override;

    QToolButton* SpeedButton4; // CF
    QToolButton* SpeedButton1; // USB
    QToolButton* SpeedButton2; // HDD
    QToolButton* SpeedButton3; // NFS
    QPushButton* BitBtn1;      // Cancel

    // Mount point of the medium chosen at the last modal show, empty after Cancel.
    std::string ChosenMedium;

    // Modal show; returns 1 (OK, ChosenMedium set) or 2 (Cancel, ChosenMedium empty).
    int Choose();

    // Mount points chosen instead of showing the window (tests), in order; an empty text, or a
    // medium whose button is disabled, answers Cancel.
    static std::deque<std::string> ScriptedChoices;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void Prepare();
    void Pick(const char* mountPoint);

    Ui::TDeviceForm* ui;
};

extern TDeviceForm* DeviceForm;
