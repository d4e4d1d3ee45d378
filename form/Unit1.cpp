// The window's instance and its ways out.

#include "Unit1.h"

TForm1* Form1 = nullptr;

void TForm1::N2Click(TObject*)
{
    if (CloseQuery())
        Close();
}

void TForm1::N9Click(TObject*)
{
    if (CloseQuery())
        Close();
}
