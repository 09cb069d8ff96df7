/*
 * Asks for the language in a modal window before the program goes on. FormCreate decides whether
 * to show it, showing it copies the main window's language list, and a change of the selection is
 * passed back by index. The OK button then has Form1 load the language and refresh its texts, and
 * ends the dialog.
 */
#include "forms/startform.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

#include "app/links.h"
#include "app/tform1.h"
#include "net/idhttp.h"
#include "ui_startform.h"

TStartForm* StartForm = nullptr;

TStartForm::TStartForm(QWidget* parent) : QDialog(parent), ui(new Ui::TStartForm) {
    ui->setupUi(this);
    TitleLabel = ui->TitleLabel;
    LinguaComboBox = ui->LinguaComboBox;
    SpeedButton1 = ui->SpeedButton1;
    IdHTTP1 = new TIdHTTP;
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setFixedSize(333, 100);
    // The colour of an active title bar, with white title text.
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, p.color(QPalette::Active, QPalette::Highlight));
    setPalette(p);
    QPalette t = TitleLabel->palette();
    t.setColor(QPalette::WindowText, Qt::white);
    TitleLabel->setPalette(t);
    SpeedButton1->setAutoFillBackground(true);
    connect(LinguaComboBox, &QComboBox::currentIndexChanged, this,
            [this](int) { LinguaComboBoxChange(); });
    connect(SpeedButton1, &QPushButton::clicked, this, &TStartForm::SpeedButton1Click);
}

TStartForm::~TStartForm() {
    if (StartForm == this)
        StartForm = nullptr;
    delete IdHTTP1;
    delete ui;
}

void TStartForm::FormCreate() {
    // A version that matches skips the window; otherwise exec blocks here until OK.
    if (Form1 && Form1->IniVersion != kVersionLabel)
        exec();
}

void TStartForm::showEvent(QShowEvent* e) {
    FormShow();
    QDialog::showEvent(e);
}

void TStartForm::FormShow() {
    TitleLabel->setText(QStringLiteral("Zantrovelle - 7o2o B3"));
    if (!Form1)
        return;
    {
        // Clearing and refilling move the current index; unblocked, those signals would write
        // passing indexes into Form1's combo box.
        const QSignalBlocker block(LinguaComboBox);
        LinguaComboBox->clear();
        for (int i = 0; i < Form1->LinguaComboBox->count(); ++i)
            LinguaComboBox->addItem(Form1->LinguaComboBox->itemText(i));
        LinguaComboBox->setCurrentIndex(LinguaComboBox->count() ? 0 : -1);
    }
    // Centres on the main window: with left 100 and width 900 the x is 100 + 450 - 166 = 384.
    const QRect m = Form1->frameGeometry();
    move(m.left() + m.width() / 2 - width() / 2, m.top() + m.height() / 2 - height() / 2);
}

void TStartForm::LinguaComboBoxChange() {
    if (!Form1)
        return;
    // The index fits both boxes because the items were copied in order. Slots on Form1's box stay
    // silent; the language is loaded on OK.
    const QSignalBlocker block(Form1->LinguaComboBox);
    Form1->LinguaComboBox->setCurrentIndex(LinguaComboBox->currentIndex());
}

void TStartForm::SpeedButton1Click() {
    if (Form1) {
        Form1->LoadLocale();
        Form1->INIT_TEXT_LABELS();
    }
    // closing_ lets through a close event that arises while accept ends the dialog.
    closing_ = true;
    accept();
    closing_ = false;
}

void TStartForm::closeEvent(QCloseEvent* e) {
    if (closing_)
        e->accept();
    else
        e->ignore();
}

void TStartForm::reject() {}
