// Reading the settings file at start-up and writing it at close.
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalBlocker>

#include "app/links.h"
#include "app/paths.h"
#include "app/qt_text.h"
#include "app/tform1.h"
#include "settings/password_protect.h"
#include "settings/settings_file.h"

namespace {
// A link to a folder counts as a folder. Since SAVE_INI writes these members back, a folder that
// has vanished is forgotten with the next save unless it is chosen anew.
std::string ExistingFolderOrEmpty(const std::string& dir) {
    return !dir.empty() && QFileInfo(QString::fromStdString(dir)).isDir() ? dir : std::string();
}

} // namespace

// Sets the defaults first, so that each early return (no file, unreadable, other version) leaves a
// usable form. Values from the file then replace them.
void TForm1::LOAD_INI() {
    Login->setText(QString::fromLatin1(settings_file::kDefaultLogin));
    Password->setText(QString::fromLatin1(settings_file::kDefaultPassword));
    IP->setText(QString::fromLatin1(settings_file::kDefaultIp));
    SettingsUserDir.clear();
    SettingsDialogDir.clear();
    DefaultSettingsFolder = true;
    SettingsSourceDir = (ProgramFolder() + "settings/").toStdString();
    CustomFolder1.clear();
    CustomFolder2.clear();
    InitLocale();

    IniVersion.clear();
    settings_file::RemoveStaleTemporaries(
        (ProgramFolder() + QLatin1String(settings_file::kFileName)).toStdString());
    QFile f(ProgramFolder() + QLatin1String(settings_file::kFileName));
    if (!f.exists() || !f.open(QIODevice::ReadOnly))
        return;
    // Reads at most 1 MiB; whatever follows is ignored.
    const std::string content = f.read(1 << 20).toStdString();
    f.close();

    settings_file::IniData d;
    const bool current = settings_file::Parse(content, kVersionLabel, d);
    // Kept even when the version doesn't match, since Parse fills it in before it gives up.
    IniVersion = d.version;
    if (!current)
        return;

    {
        // A language index past the list (or a damaged line) falls back to the first language.
        const QSignalBlocker block(LinguaComboBox);
        const int n = LinguaComboBox->count();
        // With 3 languages, index 7 or -2 selects 0; an empty list gets -1, no selection.
        LinguaComboBox->setCurrentIndex(
            n == 0 ? -1 : (d.language >= 0 && d.language < n ? d.language : 0));
    }
    Login->setText(QString::fromStdString(d.login));
    std::string password;
    // The result needn't be looked at: a line without the prefix comes back as it stands, and a
    // damaged one gives an empty password, which then replaces the default in the field.
    password_protect::Unprotect(d.passwordLine, password);
    Password->setText(QString::fromStdString(password));
    IP->setText(QString::fromStdString(d.ip));
    SettingsUserDir = ExistingFolderOrEmpty(d.settingsUserDir);
    ImageDialogDir = ExistingFolderOrEmpty(d.imageDialogDir);
    BackupDialogDir = ExistingFolderOrEmpty(d.backupDialogDir);
    SettingsDialogDir = ExistingFolderOrEmpty(d.settingsDialogDir);
    SettingsSourceDir = SettingsUserDir + "/";
    DefaultSettingsFolder = false;
    CustomFolder1 = d.customFolder1;
    CustomFolder2 = d.customFolder2;
    if (!d.recentOldestFirst.empty()) {
        // Handed over in file order, oldest first, matching the reversed order in which SAVE_INI
        // writes RecentImages.
        for (const std::string& path : d.recentOldestFirst)
            if (!path.empty())
                FirmRecenti(path, true);
        LB_recent->setEnabled(true);
    }
}

void TForm1::SAVE_INI() {
    settings_file::IniData d;
    d.version = kVersionLabel;
    // An empty list reports -1, which is stored as 0.
    d.language = std::max(0, LinguaComboBox->currentIndex());
    d.login = S(Login->text());
    // Protect may throw when it can't get a key. That happens before the file is touched, so the
    // previous settings remain.
    d.passwordLine = password_protect::Protect(S(Password->text()));
    d.ip = S(IP->text());
    d.settingsUserDir = SettingsUserDir;
    d.imageDialogDir = ImageDialogDir;
    d.backupDialogDir = BackupDialogDir;
    d.settingsDialogDir = SettingsDialogDir;
    d.customFolder1 = CustomFolder1;
    d.customFolder2 = CustomFolder2;
    d.recentOldestFirst.assign(RecentImages.rbegin(), RecentImages.rend());
    settings_file::WriteFileAtomic(
        (ProgramFolder() + QLatin1String(settings_file::kFileName)).toStdString(),
        settings_file::Format(d));
}
