/*
 * Reads the copy report from a file into a memo and turns the user's answer into a result code.
 * The three buttons end the dialog with kRetry, kIgnore or kAbort, and ShowReport returns that
 * code to its caller. ShowReport calls LoadReport before it looks at the script or runs the
 * dialog, because LoadReport decides whether Retry is enabled.
 */
#include "memowindform.h"

#include "ui_memowindform.h"

#include <QApplication>
#include <QFile>
#include <QStringList>
#include <stdexcept>

#include "app/tform1.h"

TMemoWindForm* MemoWindForm = nullptr;
std::deque<int> TMemoWindForm::ScriptedResults;

TMemoWindForm::TMemoWindForm(QWidget* parent) : QDialog(parent), ui(new Ui::TMemoWindForm) {
    ui->setupUi(this);
    Memo1 = ui->Memo1;
    BitBtn3 = ui->BitBtn3;
    BitBtn1 = ui->BitBtn1;
    BitBtn2 = ui->BitBtn2;
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    resize(589, 407);
    connect(BitBtn3, &QPushButton::clicked, this, [this] { done(kRetry); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { done(kIgnore); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { done(kAbort); });
}

TMemoWindForm::~TMemoWindForm() {
    delete ui;
}

void TMemoWindForm::LoadReport() {
    if (Form1) {
        BitBtn1->setText(Form1->GetStr(277));
        BitBtn2->setText(Form1->GetStr(278));
        BitBtn3->setText(Form1->GetStr(276));
    }
    // Without Form1 the name is relative, so the file is looked for in the working directory.
    const QString path =
        Form1 ? QString::fromStdString(Form1->PcTempDir) + "/ztcperr" : QString("ztcperr");
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("Cannot open file \"" + path.toStdString() + "\".");
    // The box writes LF line ends; a CR before an LF is dropped as well.
    QStringList lines = QString::fromUtf8(f.readAll()).split('\n');
    // Text ending in LF splits with an empty last entry: "a\nb\n" gives "a", "b" and "". An empty
    // file leaves no lines here.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (auto& l : lines)
        if (l.endsWith('\r'))
            l.chop(1);
    // Prepending runs backwards: the memo shows text 265, text 266, a blank line, then the report.
    lines.prepend(QString());
    lines.prepend(Form1 ? Form1->GetStr(266) : QString());
    lines.prepend(Form1 ? Form1->GetStr(265) : QString());
    Memo1->setPlainText(lines.join('\n'));
    // A retry is offered once per installation.
    BitBtn3->setEnabled(!(Form1 && Form1->RestartAfter));
}

int TMemoWindForm::ShowReport(const QString& caption) {
    setWindowTitle(caption);
    LoadReport();
    QApplication::beep();
    if (!ScriptedResults.empty()) {
        int r = ScriptedResults.front();
        ScriptedResults.pop_front();
        if (r == kRetry && !BitBtn3->isEnabled())
            r = kIgnore; // a disabled button cannot be pressed
        return r;
    }
    return exec();
}
