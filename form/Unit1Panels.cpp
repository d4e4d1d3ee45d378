// The demonstration panels: the sum quiz, the digit selector, the drawing area and the
// progress mirror.

#include "Unit1.h"

#include "SysUtils.h"

// Keeps linked controls showing the same thing: a chosen sum reveals its answer, the digit list
// and the nine radio buttons select each other, and the track bar drives the progress bar. Row k
// of the list belongs to the button numbered k + 1, and a list click also adds its digit to the
// panel. The circle is drawn straight onto the drawing area, so a repaint removes it.
void TForm1::RadioGroup1Click(TObject*)
{
    // Each branch writes all five labels, so the previous answer is hidden again. An index of -1
    // matches no branch and leaves the labels as they are.
    if (RadioGroup1->ItemIndex() == 0) {
        Label3->SetCaption("5");
        Label4->SetCaption("?");
        Label5->SetCaption("?");
        Label6->SetCaption("?");
        Label7->SetCaption("?");
    }
    if (RadioGroup1->ItemIndex() == 1) {
        Label3->SetCaption("?");
        Label4->SetCaption("6");
        Label5->SetCaption("?");
        Label6->SetCaption("?");
        Label7->SetCaption("?");
    }
    if (RadioGroup1->ItemIndex() == 2) {
        Label3->SetCaption("?");
        Label4->SetCaption("?");
        Label5->SetCaption("11");
        Label6->SetCaption("?");
        Label7->SetCaption("?");
    }
    if (RadioGroup1->ItemIndex() == 3) {
        Label3->SetCaption("?");
        Label4->SetCaption("?");
        Label5->SetCaption("?");
        Label6->SetCaption("11");
        Label7->SetCaption("?");
    }
    if (RadioGroup1->ItemIndex() == 4) {
        Label3->SetCaption("?");
        Label4->SetCaption("?");
        Label5->SetCaption("?");
        Label6->SetCaption("?");
        Label7->SetCaption("5");
    }
}

// Checking a radio button runs that button's own handler at once, before the digit is recorded.
void TForm1::ListBox1Click(TObject*)
{
    // For row 4 RadioButton5 is checked, its handler selects row 4 again, and then "5" is added to
    // the panel.
    const int k = ListBox1->ItemIndex();
    if (k == 0)
        RadioButton1->SetChecked(true);
    if (k == 1)
        RadioButton2->SetChecked(true);
    if (k == 2)
        RadioButton3->SetChecked(true);
    if (k == 3)
        RadioButton4->SetChecked(true);
    if (k == 4)
        RadioButton5->SetChecked(true);
    if (k == 5)
        RadioButton6->SetChecked(true);
    if (k == 6)
        RadioButton7->SetChecked(true);
    if (k == 7)
        RadioButton8->SetChecked(true);
    if (k == 8)
        RadioButton9->SetChecked(true);
    // The range check keeps an empty selection, -1, from adding a 0. Clicking the same row again
    // adds its digit again.
    if (k >= 0 && k <= 8)
        Panel1->SetCaption(Panel1->Caption() + IntToStr(k + 1));
}

void TForm1::RadioButton1Click(TObject*)
{
    // The check keeps a button that has just lost its mark from moving the list's selection.
    if (RadioButton1->Checked())
        ListBox1->SetItemIndex(0);
}

void TForm1::RadioButton2Click(TObject*)
{
    if (RadioButton2->Checked())
        ListBox1->SetItemIndex(1);
}

void TForm1::RadioButton3Click(TObject*)
{
    if (RadioButton3->Checked())
        ListBox1->SetItemIndex(2);
}

void TForm1::RadioButton4Click(TObject*)
{
    if (RadioButton4->Checked())
        ListBox1->SetItemIndex(3);
}

void TForm1::RadioButton5Click(TObject*)
{
    if (RadioButton5->Checked())
        ListBox1->SetItemIndex(4);
}

void TForm1::RadioButton6Click(TObject*)
{
    if (RadioButton6->Checked())
        ListBox1->SetItemIndex(5);
}

void TForm1::RadioButton7Click(TObject*)
{
    if (RadioButton7->Checked())
        ListBox1->SetItemIndex(6);
}

void TForm1::RadioButton8Click(TObject*)
{
    if (RadioButton8->Checked())
        ListBox1->SetItemIndex(7);
}

void TForm1::RadioButton9Click(TObject*)
{
    if (RadioButton9->Checked())
        ListBox1->SetItemIndex(8);
}

void TForm1::Button3Click(TObject*)
{
    PaintBox1->Canvas()->Ellipse(2, 2, 125, 125);
}

void TForm1::Button4Click(TObject*)
{
    // Nothing in the form's definition redraws the circle, so repainting leaves the area blank.
    PaintBox1->Repaint();
}

void TForm1::TrackBar1Change(TObject*)
{
    ProgressBar1->SetPosition(TrackBar1->Position());
}
