#include "debugwindow.h"

#include "ui_debugwindow.h"

#include "app/tform1.h"

TDebugWindow* DebugWindow = nullptr;

TDebugWindow::TDebugWindow(QWidget* parent) : QDialog(parent), ui(new Ui::TDebugWindow) {
    ui->setupUi(this);
    Memo1 = ui->Memo1;
}

TDebugWindow::~TDebugWindow() {
    delete ui;
}

void TDebugWindow::showEvent(QShowEvent* e) {
    // Directly above the main window: same left edge, bottom edge at the main window's top.
    if (Form1)
        move(Form1->x(), Form1->y() - height());
    QDialog::showEvent(e);
}
