#include "app/startup.h"

#include "app/tform1.h"
#include "forms/startform.h"

#if __has_include("forms/debugwindow.h")
#include "forms/debugwindow.h"
#define ZT_HAVE_DEBUGWINDOW 1
#endif
#if __has_include("forms/waitform.h")
#include "forms/waitform.h"
#define ZT_HAVE_WAITFORM 1
#endif
#if __has_include("forms/simplewaitform.h")
#include "forms/simplewaitform.h"
#define ZT_HAVE_SIMPLEWAITFORM 1
#endif
#if __has_include("forms/deviceform.h")
#include "forms/deviceform.h"
#define ZT_HAVE_DEVICEFORM 1
#endif
#if __has_include("forms/memowindform.h")
#include "forms/memowindform.h"
#define ZT_HAVE_MEMOWINDFORM 1
#endif

bool CreateWindows() {
    // The main window is visible from its creation: its show handler (settings, language)
    // runs before the other windows exist.
    Form1 = new TForm1();
    Form1->show();
    if (Form1->TerminateRequested)
        return false;
    StartForm = new TStartForm(Form1);
    StartForm->FormCreate();
#ifdef ZT_HAVE_DEBUGWINDOW
    DebugWindow = new TDebugWindow(Form1);
#endif
#ifdef ZT_HAVE_WAITFORM
    WAITform = new TWAITform(Form1);
#endif
#ifdef ZT_HAVE_SIMPLEWAITFORM
    SimpleWaitForm = new TSimpleWaitForm(Form1);
#endif
    // The terminal window is created here.
#ifdef ZT_HAVE_DEVICEFORM
    DeviceForm = new TDeviceForm(Form1);
#endif
    // The advanced smart-copy window is created here.
#ifdef ZT_HAVE_MEMOWINDFORM
    MemoWindForm = new TMemoWindForm(Form1);
#endif
    return true;
}

void DestroyWindows() {
    delete Form1; // children: the other windows
    Form1 = nullptr;
}
