// VAZ_EZ: the program entry. Brings up the application object, creates the one
// main window (its FormCreate runs inside) and runs the message loop until the
// operator taps the quit picture.
#include "unit_VAZEZ.h"

int main(int argc, char** argv) {
    TApplication Application(argc, argv);
    Application.Initialize();
    Tfrm_VAZEZ frm_VAZEZ;
    Application.Run(frm_VAZEZ);
    return 0;
}
