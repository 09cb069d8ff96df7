// Wait window: a status line with an optional progress bar, and two small modal questions
// (an image name, a partitioning variant) that share the place under the status line.
#pragma once

#include <QDialog>
#include <QString>
#include <deque>

namespace Ui {
class TWAITform;
}

class QLabel;
class QProgressBar;
class QLineEdit;
class QPushButton;
class QGroupBox;

// Centres w on the main window (integer halves of both widths and heights); also used by the
// other auxiliary windows.
void CenterOnMainWindow(QWidget* w);

class TWAITform : public QDialog {
    Q_OBJECT
public:
    explicit TWAITform(QWidget* parent = nullptr);
    ~TWAITform() override;

    QLabel* LBL1;
    QProgressBar* GA;
    QLabel* GALabel;
    QLineEdit* ImageNameEdit;
    QPushButton* ImageNameOkButton;
    QGroupBox* RGFormatusb;

    // Selected item of RGFormatusb: 0 "disc", 1 "part1".
    int RGFormatusbItemIndex() const;
    void SetRGFormatusbItemIndex(int index);

    // Modeless progress: caption and status text, with the bar at 0 when withBar.
    void ShowProgress(const QString& caption, const QString& text, bool withBar);
    // Hides the bar and its label and closes the window.
    void EndProgress();

    // Modal: asks for an image name, proposing one; returns the edit's text.
    QString AskImageName(const QString& caption, const QString& proposed);
    // Modal: asks for the partitioning variant; returns 0 "disc" or 1 "part1".
    int AskFormatVariant(const QString& text);

    // Answers for the modal questions, taken in order instead of showing the window (tests).
    // For AskFormatVariant the text is "0" or "1".
    static std::deque<QString> ScriptedAnswers;

    // Closes the window: the callers' way (the window manager's close is ignored).
    bool close();

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void reject() override;

private:
    bool closing_ = false;
    Ui::TWAITform* ui;
};

extern TWAITform* WAITform;
