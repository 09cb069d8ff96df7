#include "app/startup.h"

#include "app/tform1.h"
#include "forms/startform.h"

#include "forms/advancedcopy.h"
#include "forms/debugwindow.h"
#include "forms/deviceform.h"
#include "forms/memowindform.h"
#include "forms/simplewaitform.h"
#include "forms/telnetform.h"
#include "forms/waitform.h"

bool CreateWindows() {
    // The main window is visible from its creation: its show handler (settings, language)
    // runs before the other windows exist.
    Form1 = new TForm1();
    Form1->show();
    if (Form1->TerminateRequested)
        return false;
    StartForm = new TStartForm(Form1);
    StartForm->FormCreate();
    DebugWindow = new TDebugWindow(Form1);
    WAITform = new TWAITform(Form1);
    SimpleWaitForm = new TSimpleWaitForm(Form1);
    TelnetForm = new TTelnetForm(Form1);
    DeviceForm = new TDeviceForm(Form1);
    AdvancedCopy = new TAdvancedCopy(Form1);
    AdvancedCopy->FormCreate();
    MemoWindForm = new TMemoWindForm(Form1);
    return true;
}

void DestroyWindows() {
    delete Form1; // children: the other windows
    Form1 = nullptr;
}
