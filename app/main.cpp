// Kelvaro's entry point: set up the application, give it its title, create the window and run
// the event loop until the window is closed.

#include "Application.h"
#include "Unit1.h"

int main(int argc, char* argv[])
{
    TApplication application(argc, argv);
    Application->Initialize();
    Application->SetTitle("Kelvaro");
    Application->CreateForm(Form1);
    return Application->Run();
}
