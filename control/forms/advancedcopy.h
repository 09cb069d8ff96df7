// Smart-copy folder list: the folders of the running box that a smart copy carries into a new
// image, each checked (copied) or not, kept in ztasc.ini beside the program.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "multiboot/smart_copy.h"

namespace Ui {
class TAdvancedCopy;
}

class QAction;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;

class TAdvancedCopy : public QDialog {
    Q_OBJECT
public:
    explicit TAdvancedCopy(QWidget* parent = nullptr);
    ~TAdvancedCopy() override;

    QLabel* L_advcopyTitle;
    QListWidget* CheckListBox_adv;
    QLineEdit* TEadvCopy;
    QPushButton* SB_advcopy_add;
    QLabel* L_advcopyBottom;
    QPushButton* BitBtn1; // OK
    QMenu* PopupMenuAdvCopy;
    QAction* Delete1;

    // Once, when the window is created at start-up: the list from ztasc.ini.
    void FormCreate();
    // Fills the list from ztasc.ini in the program's folder. When the file cannot be opened
    // the list stays empty and the edit keeps its preset folder; else the edit is emptied.
    void LoadZtasc();
    // Writes the list into ztasc.ini (replacing the file whole); false after a report of the
    // failure.
    bool SaveZtasc();
    void FormShow();
    // Appends the typed folder as a checked item; a folder that cannot be copied is refused
    // with the reason and stays in the edit.
    void SB_advcopy_addClick();
    void CheckListBox_advMouseDown(Qt::MouseButton button, const QPoint& pos);
    void Delete1Click();
    // Every way the window closes: the list is saved and the main window's caption updated.
    void FormClose();

    // The list as it stands, in order.
    std::vector<mb::CopyFolder> Folders() const;
    // Appends one item.
    void AddFolder(const std::string& path, bool checked);

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

public slots:
    void done(int r) override;

private:
    Ui::TAdvancedCopy* ui;
};

extern TAdvancedCopy* AdvancedCopy;
