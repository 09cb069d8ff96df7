// One-line wait window: a bold status line that only its caller closes.
#pragma once

#include <QDialog>

namespace Ui {
class TSimpleWaitForm;
}

class QLabel;

class TSimpleWaitForm : public QDialog {
    Q_OBJECT
public:
    explicit TSimpleWaitForm(QWidget* parent = nullptr);
    ~TSimpleWaitForm() override;

    QLabel* LBL_simplewait;

    // Closes the window: the callers' way (the window manager's close is ignored).
    bool close();

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void reject() override {}

private:
    bool closing_ = false;
    Ui::TSimpleWaitForm* ui;
};

extern TSimpleWaitForm* SimpleWaitForm;
