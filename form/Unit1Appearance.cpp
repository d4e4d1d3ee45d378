// The commands that change the window itself: its caption, its colour, its border style and
// its transparency.

#include "Unit1.h"

void TForm1::Button1Click(TObject*)
{
    Form1->SetCaption(Edit1->Text());
}

void TForm1::N4Click(TObject*)
{
    Form1->SetCaption(Edit1->Text());
}

void TForm1::N7Click(TObject*)
{
    Form1->SetCaption(Edit1->Text());
}

// The chooser's result is not consulted: a cancel re-applies the colour the dialog holds.
void TForm1::Button2Click(TObject*)
{
    ColorDialog1->Execute();
    Form1->SetColor(ColorDialog1->Color());
}

void TForm1::N3Click(TObject*)
{
    ColorDialog1->Execute();
    Form1->SetColor(ColorDialog1->Color());
}

void TForm1::N6Click(TObject*)
{
    ColorDialog1->Execute();
    Form1->SetColor(ColorDialog1->Color());
}

// The list's items are not in the order of the styles: the choice goes by position.
void TForm1::ComboBox1Change(TObject*)
{
    if (ComboBox1->ItemIndex() == 0)
        Form1->SetBorderStyle(bsDialog);
    if (ComboBox1->ItemIndex() == 1)
        Form1->SetBorderStyle(bsNone);
    if (ComboBox1->ItemIndex() == 2)
        Form1->SetBorderStyle(bsSingle);
    if (ComboBox1->ItemIndex() == 3)
        Form1->SetBorderStyle(bsSizeToolWin);
    if (ComboBox1->ItemIndex() == 4)
        Form1->SetBorderStyle(bsSizeable);
    if (ComboBox1->ItemIndex() == 5)
        Form1->SetBorderStyle(bsToolWindow);
}

void TForm1::ScrollBar1Change(TObject*)
{
    Form1->SetAlphaBlend(true);
    Form1->SetAlphaBlendValue(ScrollBar1->Position());
}
