// The smart-copy controls of the multiboot page: the check box, its label and the button of
// the folder list.
#include <QCheckBox>
#include <QPushButton>

#include "app/tform1.h"
#include "forms/advancedcopy.h"
#include "ui_tform1.h"

void TForm1::SetupSmartCopy() {
    CB_smartCopy = ui->CB_smartCopy;
    CB_smartCopy->setChecked(true); // on at every start, never saved
    // toggled, not clicked: the button follows also when the program unchecks the box.
    connect(CB_smartCopy, &QCheckBox::toggled, this, &TForm1::CB_smartCopyClick);
    connect(MB_SmartCopy, &QPushButton::clicked, CB_smartCopy, &QCheckBox::toggle);
    connect(SB_AdvSmartCopy, &QPushButton::clicked, this, &TForm1::SB_AdvSmartCopyClick);
    CB_smartCopyClick();
}

void TForm1::CB_smartCopyClick() {
    SB_AdvSmartCopy->setEnabled(CB_smartCopy->isChecked());
}

void TForm1::SB_AdvSmartCopyClick() {
    if (AdvancedCopy)
        AdvancedCopy->exec();
}

void TForm1::Update_AdvCopyItems() {
    int checked = 0, total = 0;
    if (AdvancedCopy)
        for (const mb::CopyFolder& f : AdvancedCopy->Folders()) {
            ++total;
            checked += f.checked ? 1 : 0;
        }
    SB_AdvSmartCopy->setText(GetStr(249) + QStringLiteral(" (%1/%2)").arg(checked).arg(total));
}
