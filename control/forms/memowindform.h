// Copy-report window: shows the box's report of suspect files and asks Retry, Ignore or Abort.
#pragma once

#include <QDialog>
#include <deque>

namespace Ui {
class TMemoWindForm;
}

class QPlainTextEdit;
class QPushButton;

class TMemoWindForm : public QDialog {
    Q_OBJECT
public:
    explicit TMemoWindForm(QWidget* parent = nullptr);
    ~TMemoWindForm() override;

    QPlainTextEdit* Memo1;
    QPushButton* BitBtn3; // Retry
    QPushButton* BitBtn1; // Ignore
    QPushButton* BitBtn2; // Abort

    static constexpr int kAbort = 3;
    static constexpr int kRetry = 4;
    static constexpr int kIgnore = 5;

    // Loads the report from the scratch folder's "ztcperr", beeps and shows the window modally
    // with the caption given; returns kRetry, kIgnore or kAbort. Throws std::runtime_error when
    // the report cannot be read.
    int ShowReport(const QString& caption);

    // Fills the memo and the buttons as a show does; throws when the report cannot be read.
    void LoadReport();

    // Results given instead of showing the window (tests), in order.
    static std::deque<int> ScriptedResults;

protected:
    void reject() override {}

private:
    Ui::TMemoWindForm* ui;
};

extern TMemoWindForm* MemoWindForm;
