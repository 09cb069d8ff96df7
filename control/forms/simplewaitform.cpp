/*
 * Shows a bold status line in a small window that stays on top, centred on the main window, until
 * code calls close(). That call raises closing_ while the close event is handled; closeEvent
 * refuses a close that arrives without the flag.
 */
#include "simplewaitform.h"

#include "ui_simplewaitform.h"

#include <QCloseEvent>

#include "app/tform1.h"
#include "forms/waitform.h"

TSimpleWaitForm* SimpleWaitForm = nullptr;

TSimpleWaitForm::TSimpleWaitForm(QWidget* parent) : QDialog(parent), ui(new Ui::TSimpleWaitForm) {
    ui->setupUi(this);
    LBL_simplewait = ui->LBL_simplewait;
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowStaysOnTopHint);
    setFixedSize(279, 45);
    QFont f = LBL_simplewait->font();
    f.setBold(true);
    f.setPixelSize(13);
    LBL_simplewait->setFont(f);
}

TSimpleWaitForm::~TSimpleWaitForm() {
    delete ui;
}

void TSimpleWaitForm::showEvent(QShowEvent* e) {
    CenterOnMainWindow(this);
    if (Form1)
        setWindowTitle(Form1->GetStr(123));
    QDialog::showEvent(e);
}

// QWidget::close is not virtual: a call through a QWidget pointer bypasses this method and
// closeEvent ignores it.
bool TSimpleWaitForm::close() {
    closing_ = true;
    const bool closed = QDialog::close();
    closing_ = false;
    return closed;
}

void TSimpleWaitForm::closeEvent(QCloseEvent* e) {
    if (closing_)
        e->accept();
    else
        e->ignore();
}
