// Every modal dialog and every shell "open" of the program goes through DialogService, so that
// tests can answer dialogs without a screen: scripted answers are taken in order instead of
// showing a window, and every text shown is logged.
#pragma once

#include <QPoint>
#include <QString>
#include <QStringList>
#include <deque>
#include <vector>

class QWidget;

struct ShownDialog {
    QString text;      // as passed in (CR not yet turned into line breaks)
    int dlgType = -1;  // 0 warning, 1 error, 2 information, 3 confirmation, -1 plain box
    int buttons = 4;   // 3 Yes/No, 4 OK, 12 OK/Cancel, 16 Abort
    unsigned beep = 0; // message-beep number
    QPoint topLeft;    // requested top-left corner; (-1, -1) for the platform's placement
};

struct ShownFileDialog {
    QString caption;
    QString dir; // initial folder, or folder and offered file name
    QString filter;
};

class DialogService {
public:
    // Message dialog of the given type and button set with its top-left corner at topLeft;
    // returns the modal result (1 OK, 2 Cancel, 3 Abort, 6 Yes, 7 No). The text is plain
    // text; each CR (or CR LF) becomes a line break.
    static int Message(QWidget* parent, const QString& text, int dlgType, int buttons,
                       unsigned beep, QPoint topLeft);
    // Plain message box with an OK button, no type and no owner window.
    static void PlainMessage(const QString& text);

    // File dialogs; an empty result means the user cancelled.
    static QString OpenFileName(QWidget* parent, const QString& caption, const QString& dir,
                                const QString& filter);
    static QString SaveFileName(QWidget* parent, const QString& caption, const QString& dir,
                                const QString& filter);
    static QString ExistingDirectory(QWidget* parent, const QString& caption, const QString& dir);

    // The shell's "open" action on a web address or a local file path; false when no program
    // could be started for it (no browser or file handler on this machine).
    static bool ShellOpen(const QString& target);

    // Text with every CR LF or lone CR turned into a line feed.
    static QString LineBreaks(const QString& text);

    // ---- Test hook ----
    // Answers taken in order instead of showing a message dialog.
    static std::deque<int> ScriptedAnswers;
    // File names taken in order instead of showing a file dialog ("" = cancelled).
    static std::deque<QString> ScriptedFileNames;
    // When set, nothing is ever shown or opened: with no scripted answer left a message dialog
    // answers its first button (OK, Yes or Abort) and a file dialog answers "".
    static bool Headless;
    static std::vector<ShownDialog> Shown;
    static std::vector<ShownFileDialog> FileDialogs; // every file dialog asked for
    static QStringList Opened;                       // targets of ShellOpen while headless
    static bool OpenFails; // while headless, ShellOpen finds no program to open with
    static void ResetTestHook();
};
