// Debug window: an empty black memo; nothing shows it or writes to it.
#pragma once

#include <QDialog>

namespace Ui {
class TDebugWindow;
}

class QPlainTextEdit;

class TDebugWindow : public QDialog {
    Q_OBJECT
public:
    explicit TDebugWindow(QWidget* parent = nullptr);
    ~TDebugWindow() override;

    QPlainTextEdit* Memo1;

protected:
    void showEvent(QShowEvent* e) override;

private:
    Ui::TDebugWindow* ui;
};

extern TDebugWindow* DebugWindow;
