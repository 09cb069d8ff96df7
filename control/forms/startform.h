// First-run language window: shown at start-up when no settings file of this version was
// read; the user picks the language and OK (the only way out) applies it.
#pragma once

#include <QDialog>

class QComboBox;
class TIdHTTP;
class QLabel;
class QPushButton;
namespace Ui {
class TStartForm;
}

class TStartForm : public QDialog {
    Q_OBJECT
public:
    explicit TStartForm(QWidget* parent = nullptr);
    ~TStartForm() override;

    QLabel* TitleLabel;
    QComboBox* LinguaComboBox;
    QPushButton* SpeedButton1; // OK
    TIdHTTP* IdHTTP1;          // the update check's HTTP client

    // Run once after creation: shows the window modally unless the settings file read at
    // start is of this version.
    void FormCreate();
    void FormShow();
    void LinguaComboBoxChange();
    void SpeedButton1Click();
    void reject() override; // Escape does not close it

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    Ui::TStartForm* ui;
    bool closing_ = false;
};

extern TStartForm* StartForm;
