#pragma once
// Kelvaro's one window: every object on it, and a handler for every event bound to them.
// The window is built from its definition in Unit1Definition.cpp; the handlers live in
// Unit1Appearance.cpp (the window's own look), Unit1TimedDisplays.cpp (the two timers) and
// Unit1Panels.cpp (the demonstration panels). The class keeps no state of its own: everything
// the handlers change lives in the objects' properties.

#include "Application.h"
#include "ComboBox.h"
#include "Dialogs.h"
#include "Forms.h"
#include "GraphicControls.h"
#include "ListBox.h"
#include "Memo.h"
#include "Menus.h"
#include "Panels.h"
#include "RadioButtons.h"
#include "RangeControls.h"
#include "StdControls.h"
#include "Timer.h"

class TForm1 : public TForm {
public:
    TEdit* Edit1;
    TButton* Button1;
    TButton* Button2;
    TColorDialog* ColorDialog1;
    TMainMenu* MainMenu1;
    TMenuItem* N1;
    TMenuItem* N2;
    TMenuItem* N3;
    TMenuItem* N4;
    TMenuItem* N5;
    TPopupMenu* PopupMenu1;
    TMenuItem* N6;
    TMenuItem* N7;
    TMenuItem* N8;
    TMenuItem* N9;
    TComboBox* ComboBox1;
    TLabel* Label1;
    TLabel* Label2;
    TTimer* Timer1;
    TRadioGroup* RadioGroup1;
    TLabel* Label3;
    TLabel* Label4;
    TLabel* Label5;
    TLabel* Label6;
    TLabel* Label7;
    TMemo* Memo1;
    TBitBtn* BitBtn1;
    TImage* Image1;
    TBevel* Bevel1;
    TScrollBar* ScrollBar1;
    TPaintBox* PaintBox1;
    TButton* Button3;
    TLabel* Label8;
    TTimer* Timer2;
    TLabel* Label9;
    TListBox* ListBox1;
    TRadioButton* RadioButton1;
    TRadioButton* RadioButton2;
    TRadioButton* RadioButton3;
    TRadioButton* RadioButton4;
    TRadioButton* RadioButton5;
    TRadioButton* RadioButton6;
    TRadioButton* RadioButton7;
    TRadioButton* RadioButton8;
    TRadioButton* RadioButton9;
    TPanel* Panel1;
    TButton* Button4;
    TProgressBar* ProgressBar1;
    TTrackBar* TrackBar1;

    void Button1Click(TObject* Sender);
    void Button2Click(TObject* Sender);
    void N2Click(TObject* Sender);
    void N9Click(TObject* Sender);
    void ComboBox1Change(TObject* Sender);
    void Timer1Timer(TObject* Sender);
    void RadioGroup1Click(TObject* Sender);
    void ScrollBar1Change(TObject* Sender);
    void Button3Click(TObject* Sender);
    void Timer2Timer(TObject* Sender);
    void ListBox1Click(TObject* Sender);
    void RadioButton1Click(TObject* Sender);
    void RadioButton2Click(TObject* Sender);
    void RadioButton3Click(TObject* Sender);
    void RadioButton4Click(TObject* Sender);
    void RadioButton5Click(TObject* Sender);
    void RadioButton6Click(TObject* Sender);
    void RadioButton7Click(TObject* Sender);
    void RadioButton8Click(TObject* Sender);
    void RadioButton9Click(TObject* Sender);
    void Button4Click(TObject* Sender);
    void N4Click(TObject* Sender);
    void N7Click(TObject* Sender);
    void N3Click(TObject* Sender);
    void N6Click(TObject* Sender);
    void TrackBar1Change(TObject* Sender);

    // Builds the window from its definition, hidden.
    TForm1();
};

extern TForm1* Form1;
