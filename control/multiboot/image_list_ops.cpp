// The image list's operations on the multiboot page: deleting an image, renaming it, giving it
// a boot picture and opening the terminal window inside it. Folder names listed on the box
// that break the image-name rule are refused by each of them before anything is sent.
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

#include <algorithm>

#include "app/dialogs.h"
#include "app/paths.h"
#include "app/qt_text.h"
#include "app/tform1.h"
#include "connection/box_wait.h"
#include "flash/flash_run.h"
#include "forms/simplewaitform.h"
#include "forms/telnetform.h"
#include "forms/waitform.h"
#include "multiboot/box_steps.h"
#include "multiboot/image_list_rules.h"
#include "multiboot/image_name.h"
#include "multiboot/install_rules.h"
#include "multiboot/install_steps.h"

namespace {

// The selected item of the image list, or -1.
int SelectedImage(const TForm1& f) {
    const QList<QListWidgetItem*> picked = f.LB_img->selectedItems();
    return picked.isEmpty() ? -1 : f.LB_img->row(picked.front());
}

std::string NameOf(const TForm1& f, int index) {
    return S(f.LB_img->item(index)->text());
}

std::vector<std::string> ImageNames(const TForm1& f) {
    std::vector<std::string> names;
    for (int i = 0; i < f.LB_img->count(); ++i)
        names.push_back(NameOf(f, i));
    return names;
}

// True, after telling the user, when name may not reach the box's shell lines.
bool Refused(TForm1& f, const std::string& name, const char* change) {
    if (mb::IsValidImageName(name))
        return false;
    f.MyDlg(Q(mb::ListedNameRefusal(name, change)), mtError, mbOK, 0, 16);
    return true;
}

// The selected item of the image list when its name may reach the box, else -1 (a refused
// name is told to the user).
int UsableSelection(TForm1& f, const char* change) {
    const int i = SelectedImage(f);
    return i < 0 || Refused(f, NameOf(f, i), change) ? -1 : i;
}

void RefuseRunningImage(TForm1& f) {
    f.MyDlg(f.GetStr(81) + "\r" + f.GetStr(82) + "\r\r" + f.GetStr(83), mtError, mbOK, 0, 16);
}

bool RunsFrom(TForm1& f, int index) {
    const std::string name = NameOf(f, index);
    return mb::IsValidImageName(name) &&
           mb::ShellSucceeds(f, mb::RunsFromFolderTest(mb::image_folder(f.GetDevice(index), name)));
}

// One name on several media: the box tells which of them it runs. While it cannot tell, each
// of them counts as the running image.
bool IsRunningAmong(TForm1& f, int index, const std::vector<int>& candidates) {
    if (RunsFrom(f, index))
        return true;
    for (const int other : candidates)
        if (other != index && RunsFrom(f, other))
            return false;
    return true;
}

// A large image folder on a slow medium takes the box a while, silently.
void RemoveImageFolder(TForm1& f, const std::string& folder) {
    conn::BoxActivity removing(f, "The box was removing the image folder " + folder + ".", false,
                               10);
    flash::Command(f, mb::UnlockTreeLine(folder));
    if (SimpleWaitForm)
        SimpleWaitForm->LBL_simplewait->setText(f.GetStr(85));
    flash::Command(f, mb::RemoveTreeLine(folder));
}

// The new name of a rename: offered again while another image has it or it breaks the
// image-name rule.
std::string AskNewName(TForm1& f, const std::string& oldName) {
    const std::vector<std::string> names = ImageNames(f);
    QString entry = Q(TForm1::CheckString(oldName));
    for (;;) {
        entry = WAITform->AskImageName(f.GetStr(119), entry);
        const std::string name = TForm1::CheckString(S(entry));
        switch (mb::CheckNewName(names, oldName, name)) {
        case mb::NewName::Accepted:
            return name;
        case mb::NewName::Taken:
            f.MyDlg(f.GetStr(121), mtWarning, mbOK, 0, 0);
            break;
        case mb::NewName::Unusable:
            f.MyDlg(Q(mb::NameRuleNotice(name)), mtWarning, mbOK, 0, 0);
            break;
        }
    }
}

// Renames the folder on the box; returns the failure to show, or an empty text.
QString RenameOnBox(TForm1& f, int index, const std::string& oldName, const std::string& newName) {
    const std::string medium = f.GetDevice(index);
    const std::string from = mb::image_folder(medium, oldName);
    const std::string to = mb::image_folder(medium, newName);
    if (newName == oldName) {
        flash::Command(f, mb::MoveLine(from, to)); // moves nothing; the name file is written anew
    } else if (!mb::ShellSucceeds(f, mb::MoveLine(from, to))) {
        return "The box could not rename " + Q(from) + " to " + Q(to) +
               "; the image keeps its name.";
    }
    mb::WriteImageName(f, to, newName);
    if (index + 1 == f.DefaultIndex)
        f.Save_ZtSelCfg(); // the default under its new name
    return {};
}

} // namespace

void TForm1::SBrimuoviClick() {
    const int i = UsableSelection(*this, "deleted");
    if (i < 0)
        return;
    const std::string name = NameOf(*this, i);
    if (MyDlg(GetStr(84) + " \"" + Q(name) + "\"?", mtConfirmation, mbYesNo, 0, 64) == mrYes)
        MB_DeleteImage(i);
}

void TForm1::MB_DeleteImage(int index) {
    if (index < 0 || index >= LB_img->count())
        return;
    const std::string name = NameOf(*this, index);
    if (Refused(*this, name, "deleted"))
        return;
    const std::vector<int> candidates =
        mb::RunningCandidates(ImageNames(*this), RunningName, RunningIndex);
    const bool mayRun = std::count(candidates.begin(), candidates.end(), index) > 0;
    if (mayRun && candidates.size() == 1) {
        RefuseRunningImage(*this);
        return;
    }

    Enable_All_Panels(false);
    mb::ShowSimpleWait(*this, 240);
    QString failure;
    bool running = false;
    try {
        if (TempDirAndConnect(0)) {
            running = mayRun && IsRunningAmong(*this, index, candidates);
            if (!running) {
                RemoveImageFolder(*this, mb::image_folder(GetDevice(index), name));
                delete LB_img->takeItem(index);
                DefaultIndex = 0; // the flash image, whichever image was deleted
                Save_ZtSelCfg();
                CHECK_DEVICES();
            }
        }
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    TempDirAndConnect(1);
    mb::CloseSimpleWait();
    Enable_All_Panels(true);
    if (running)
        RefuseRunningImage(*this);
    if (!failure.isEmpty())
        MyDlg(failure, mtError, mbOK, 0, 16);
}

void TForm1::SBrinominaClick() {
    if (LastListSender != LB_img || !WAITform)
        return; // the flash image keeps its name
    const int i = UsableSelection(*this, "renamed");
    if (i < 0)
        return;
    const std::string oldName = NameOf(*this, i);

    Enable_All_Panels(false);
    const std::string newName = AskNewName(*this, oldName);
    LB_img->item(i)->setText(Q(newName));
    QString failure;
    try {
        if (TempDirAndConnect(0)) {
            failure = RenameOnBox(*this, i, oldName, newName);
            CHECK_DEVICES();
        }
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    TempDirAndConnect(1);
    Enable_All_Panels(true);
    if (!failure.isEmpty())
        MyDlg(failure, mtError, mbOK, 0, 16);
}

void TForm1::SBlogoClick() {
    const int i = UsableSelection(*this, "given a boot picture");
    if (i < 0)
        return;
    const std::string name = NameOf(*this, i);
    const QString file =
        DialogService::OpenFileName(this, GetStr(229), ProgramFolder(), "All files (*)");
    if (file.isEmpty())
        return;
    if (!mb::IsBootPictureFile(S(file))) {
        MyDlg(GetStr(230), mtError, mbOK, 0, 16);
        return;
    }

    QString failure;
    bool uploaded = false;
    try {
        if (TempDirAndConnect(0)) {
            const std::string dir = mb::BootPictureFolder(mb::image_folder(GetDevice(i), name));
            flash::Command(*this, mb::MakeFolderLine(dir));
            flash::Upload(*this, S(file), dir + "/" + mb::kBootPictureFile);
            uploaded = true;
        }
    } catch (const std::exception& e) {
        failure = GetStr(232) + "\r\r" + QString::fromUtf8(e.what());
    }
    TempDirAndConnect(1);
    if (uploaded)
        MyDlg(GetStr(231), mtInformation, mbOK, 0, 0);
    else if (!failure.isEmpty())
        MyDlg(failure, mtError, mbOK, 0, 16);
}

void TForm1::TelnetHereSBClick() {
    std::string root;
    if (LastListSender == LB_inflash) {
        if (RunningIndex != 0 || LB_inflash->selectedItems().isEmpty())
            return;
        root = "/";
    } else {
        const int i = UsableSelection(*this, "opened in the terminal window");
        if (i < 0)
            return;
        root = mb::image_folder(GetDevice(i), NameOf(*this, i));
    }
    if (TelnetForm)
        TelnetForm->ShowAt(IP->text(), root);
}
