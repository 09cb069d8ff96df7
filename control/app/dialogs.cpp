/*
 * Answers message, file and shell-open requests from queued test data or through Qt. Message logs
 * the request, then takes a queued answer, then the headless default, and shows a QMessageBox when
 * neither applies. The three file dialogs share NextFileName for the same steps and call
 * QFileDialog when it reports that nothing was scripted. The queues and logs are static, so they
 * carry over between tests until ResetTestHook clears them.
 */
#include "app/dialogs.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QUrl>

std::deque<int> DialogService::ScriptedAnswers;
std::deque<QString> DialogService::ScriptedFileNames;
bool DialogService::Headless = false;
std::vector<ShownDialog> DialogService::Shown;
std::vector<ShownFileDialog> DialogService::FileDialogs;
QStringList DialogService::Opened;
bool DialogService::OpenFails = false;

// Headless keeps its value, so a run without a screen stays that way after a reset.
void DialogService::ResetTestHook() {
    ScriptedAnswers.clear();
    ScriptedFileNames.clear();
    Shown.clear();
    FileDialogs.clear();
    Opened.clear();
    OpenFails = false;
}

QString DialogService::LineBreaks(const QString& text) {
    QString t = text;
    // The pairs must go first: with lone CRs replaced first, "a\r\nb" would end up with two line
    // feeds and show an empty line.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t;
}

// The numbers match a real click on the first button: set 3 gives 6 (Yes), 16 gives 3 (Abort), and
// other sets, 12 included, give 1 (OK).
static int FirstButtonResult(int buttons) {
    switch (buttons) {
    case 3:
        return 6;
    case 16:
        return 3;
    default:
        return 1;
    }
}

int DialogService::Message(QWidget* parent, const QString& text, int dlgType, int buttons,
                           unsigned beep, QPoint topLeft) {
    Shown.push_back({text, dlgType, buttons, beep, topLeft});
    // A queued answer is used even when Headless is false, and is returned as it stands, whatever
    // the button set.
    if (!ScriptedAnswers.empty()) {
        const int r = ScriptedAnswers.front();
        ScriptedAnswers.pop_front();
        return r;
    }
    if (Headless)
        return FirstButtonResult(buttons);

    QApplication::beep();
    QMessageBox box(parent);
    // Without this Qt guesses the format, and text that looks like markup would be rendered
    // instead of shown literally.
    box.setTextFormat(Qt::PlainText);
    box.setText(LineBreaks(text));
    switch (dlgType) {
    case 0:
        box.setIcon(QMessageBox::Warning);
        box.setWindowTitle(QObject::tr("Warning"));
        break;
    case 1:
        box.setIcon(QMessageBox::Critical);
        box.setWindowTitle(QObject::tr("Error"));
        break;
    case 2:
        box.setIcon(QMessageBox::Information);
        box.setWindowTitle(QObject::tr("Information"));
        break;
    case 3:
        box.setIcon(QMessageBox::Question);
        box.setWindowTitle(QObject::tr("Confirm"));
        break;
    default:
        box.setWindowTitle(QApplication::applicationName());
        break;
    }
    switch (buttons) {
    case 3:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        // Escape or closing the window counts as No, so the caller gets 7.
        box.setEscapeButton(QMessageBox::No);
        break;
    case 12:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        break;
    case 16:
        box.setStandardButtons(QMessageBox::Abort);
        break;
    default:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    }
    if (topLeft.x() >= 0 && topLeft.y() >= 0)
        box.move(topLeft);
    box.exec();
    // If no button was clicked, standardButton gives NoButton and the default branch reports
    // Cancel (2).
    switch (box.standardButton(box.clickedButton())) {
    case QMessageBox::Ok:
        return 1;
    case QMessageBox::Cancel:
        return 2;
    case QMessageBox::Abort:
        return 3;
    case QMessageBox::Yes:
        return 6;
    case QMessageBox::No:
        return 7;
    default:
        return 2;
    }
}

void DialogService::PlainMessage(const QString& text) {
    // Type -1 takes the default branch in Message: no icon, and the application name as title.
    Message(nullptr, text, -1, 4, 0, QPoint(-1, -1));
}

static QString NextFileName(const QString& caption, const QString& dir, const QString& filter,
                            bool& scripted) {
    DialogService::FileDialogs.push_back({caption, dir, filter});
    // Set before the pop below: with one name queued outside headless mode, a later test would
    // find the queue empty and the real dialog would open as well.
    scripted = !DialogService::ScriptedFileNames.empty() || DialogService::Headless;
    if (DialogService::ScriptedFileNames.empty())
        return QString();
    QString name = DialogService::ScriptedFileNames.front();
    DialogService::ScriptedFileNames.pop_front();
    return name;
}

QString DialogService::OpenFileName(QWidget* parent, const QString& caption, const QString& dir,
                                    const QString& filter) {
    bool scripted;
    QString name = NextFileName(caption, dir, filter, scripted);
    // Tests the flag and not the name, because a queued "" is a scripted cancel.
    if (scripted)
        return name;
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

QString DialogService::SaveFileName(QWidget* parent, const QString& caption, const QString& dir,
                                    const QString& filter) {
    bool scripted;
    QString name = NextFileName(caption, dir, filter, scripted);
    if (scripted)
        return name;
    return QFileDialog::getSaveFileName(parent, caption, dir, filter);
}

QString DialogService::ExistingDirectory(QWidget* parent, const QString& caption,
                                         const QString& dir) {
    bool scripted;
    QString name = NextFileName(caption, dir, QString(), scripted);
    if (scripted)
        return name;
    return QFileDialog::getExistingDirectory(parent, caption, dir);
}

bool DialogService::ShellOpen(const QString& target) {
    if (Headless) {
        Opened << target;
        return !OpenFails;
    }
    // A plain path goes through fromLocalFile, which keeps characters such as '#' in the file
    // name; parsed as a URL, they would start a fragment.
    const QUrl url =
        target.contains(QStringLiteral("://")) ? QUrl(target) : QUrl::fromLocalFile(target);
    return QDesktopServices::openUrl(url);
}
