// The window's definition: every object with its place, texts, fonts, colours and settings,
// the menus, the keyboard order, and the event bindings. Loading it raises no event.

#include "Unit1.h"

#include <QFontMetrics>

#include <functional>
#include <vector>

namespace {

// The window was laid out for a font 13 pixels high. Where its font comes out at another
// height here, every position and size is scaled by the ratio, as are the fonts.
struct DesignMetrics {
    // It starts equal to the designed height, so an instance that has measured nothing leaves
    // values unchanged: 104 gives (104 * 13 + 6) / 13 = 104.
    int runtime = 13;
    static constexpr int designed = 13;
    // Adding half the divisor turns the truncating division into rounding to the nearest pixel,
    // for values that are not negative. With a font 16 pixels high, 11 becomes (176 + 6) / 13 =
    // 14, where plain division would give 13.
    int operator()(int value) const { return (value * runtime + designed / 2) / designed; }
};

// The height is in design pixels and is not scaled here. Callers pass the result through the
// constructor's font helper, which would scale it a second time if this did.
QFont times(int pixelHeight, bool bold = false)
{
    return MakeFont("Times New Roman", pixelHeight, bold);
}

} // namespace

// The steps depend on one another: the scale is measured before anything is placed, list items
// exist before their buttons are described or chained, tab stops are set before the keyboard chain
// is collected, and handlers are attached last.
TForm1::TForm1()
{
    SetCaption("Form1");
    SetFont(MakeFont("MS Sans Serif", 11));
    DesignMetrics scale;
    // The ratio comes from the height the font really has on this system, not from the 11 pixels
    // asked for. At exactly 13 the form's font is left as it was set.
    scale.runtime = QFontMetrics(Font()).height();
    if (scale.runtime != DesignMetrics::designed) {
        // The form's own font is scaled with the ratio already measured. The height is not
        // measured again afterwards, so controls and fonts share one ratio.
        QFont font = Font();
        font.setPixelSize(scale(11));
        SetFont(font);
    }
    // The font arrives by value, so the caller's copy is untouched. It must have been given a size
    // in pixels, since Qt reports a pixel size of -1 for a font sized in points.
    auto font = [&](QFont f) {
        f.setPixelSize(scale(f.pixelSize()));
        return f;
    };
    // The four numbers are rounded separately, so at a ratio other than 1 the gap between two
    // neighbours can differ by a pixel from the scaled gap.
    auto place = [&](TControl* control, int left, int top, int width, int height) {
        control->SetBounds(scale(left), scale(top), scale(width), scale(height));
    };
    // For labels, which get a position and no size here.
    auto moveTo = [&](TControl* control, int left, int top) {
        control->Widget()->move(scale(left), scale(top));
    };
    SetBounds(235, 154, 638, 479);
    SetColor(clBtnFace);
    // These are the outer edges of the layout: Button4 ends at 552 + 73 = 625, and Panel1 and
    // ListBox1 end at 400 + 17 and 296 + 121, both 417. A control moved beyond them needs a larger
    // content size.
    SetContentSize(scale(625), scale(417));
    QWidget* client = Client();

    // Objects drawn directly on the window.
    Bevel1 = new TBevel(client);
    // The frame covers the band from 104 to 273 where the radio group, memo, picture and drawing
    // area lie. Qt stacks later siblings above earlier ones, so it is created before them.
    place(Bevel1, 0, 104, 625, 169);
    Bevel1->SetStyle(bsLowered);

    Label1 = new TLabel(client);
    Label1->SetFont(font(times(16, true)));
    Label1->SetCaption("Стиль формы");
    moveTo(Label1, 8, 64);

    Label2 = new TLabel(client);
    Label2->SetFont(font(MakeFont("WST_Ital", 24, true)));
    Label2->SetFontColor(clGreen);
    // No caption is given because Timer1Timer writes the time here. Label9 is likewise filled by
    // Timer2Timer.
    moveTo(Label2, 280, 64);

    Label3 = new TLabel(client);
    // Label3 to Label7 stand 24 pixels apart, one beside each sum of RadioGroup1. RadioGroup1Click
    // swaps the question mark for the answer.
    Label3->SetCaption("?");
    moveTo(Label3, 104, 136);
    Label4 = new TLabel(client);
    Label4->SetCaption("?");
    moveTo(Label4, 104, 160);
    Label5 = new TLabel(client);
    Label5->SetCaption("?");
    moveTo(Label5, 104, 184);
    Label6 = new TLabel(client);
    Label6->SetCaption("?");
    moveTo(Label6, 104, 208);
    Label7 = new TLabel(client);
    Label7->SetCaption("?");
    moveTo(Label7, 104, 232);

    Image1 = new TImage(client);
    place(Image1, 344, 120, 129, 129);
    Image1->SetPicture(QPixmap::fromImage(LoadImageFile(":/picture.bmp", "BMP")));

    PaintBox1 = new TPaintBox(client);
    place(PaintBox1, 480, 120, 137, 129);

    Label8 = new TLabel(client);
    Label8->SetCaption("- прозрачность формы");
    moveTo(Label8, 328, 280);

    Label9 = new TLabel(client);
    Label9->SetFont(font(times(19)));
    Label9->SetFontColor(clRed);
    moveTo(Label9, 8, 312);

    // Windowed controls.
    RadioGroup1 = new TRadioGroup(client);
    place(RadioGroup1, 8, 112, 89, 145);
    RadioGroup1->SetFont(font(times(16)));
    RadioGroup1->SetCaption("Вычислить");
    // The order of these items is a contract with RadioGroup1Click, which maps index 0 to Label3
    // and so on up to index 4 and Label7.
    RadioGroup1->Items()->Add(" 2 + 3 = ");
    RadioGroup1->Items()->Add(" 1 + 5 =");
    RadioGroup1->Items()->Add(" 4 + 7 =");
    RadioGroup1->Items()->Add(" 9 + 2 =");
    RadioGroup1->Items()->Add(" 1 + 4 =");

    Edit1 = new TEdit(client);
    place(Edit1, 8, 16, 153, 27);
    Edit1->SetFont(font(times(16, true)));
    Edit1->SetColor(clWindow);
    Edit1->SetText("Форма");

    Button1 = new TButton(client);
    place(Button1, 176, 16, 217, 25);
    Button1->SetFont(font(times(16, true)));
    Button1->SetCaption("Изменить заголовок формы");

    Button2 = new TButton(client);
    place(Button2, 408, 16, 185, 25);
    Button2->SetFont(font(times(16, true)));
    Button2->SetCaption("Изменить цвет формы");

    ComboBox1 = new TComboBox(client);
    place(ComboBox1, 120, 64, 145, 21);
    ComboBox1->SetColor(clWindow);
    ComboBox1->SetDropDownCount(8);
    // The row order matters to typing as well as to picking: completion takes the first match, so
    // "bssiz" finds bsSizeToolWin in row 3 before bsSizeable in row 4.
    for (const char* style :
         {"bsDialog", "bsNone", "bsSingle", "bsSizeToolWin", "bsSizeable", "bsToolWindow"})
        ComboBox1->Items()->Add(style);

    Memo1 = new TMemo(client);
    place(Memo1, 144, 120, 185, 137);
    Memo1->SetColor(clWindow);

    BitBtn1 = new TBitBtn(client);
    place(BitBtn1, 368, 64, 97, 25);
    BitBtn1->SetFont(font(times(19)));
    BitBtn1->SetKind(bkClose);
    BitBtn1->SetCaption("&Выход");
    BitBtn1->SetCursor(Qt::PointingHandCursor);

    ScrollBar1 = new TScrollBar(client);
    place(ScrollBar1, 8, 280, 305, 17);
    // The bar stands at the low end of its range, 200 to 255. No handler is attached yet, so the
    // window stays opaque although the position is 200.
    ScrollBar1->SetParams(200, 200, 255);
    ScrollBar1->SetSteps(1, 1);

    Button3 = new TButton(client);
    place(Button3, 472, 64, 73, 25);
    Button3->SetFont(font(times(15, true)));
    Button3->SetCaption("Рисовать");

    ListBox1 = new TListBox(client);
    place(ListBox1, 480, 296, 137, 121);
    ListBox1->SetColor(clWindow);
    ListBox1->SetItemHeight(scale(13));
    // Row k holds the digit k + 1, which ListBox1Click and the radio buttons' handlers rely on
    // when they convert between the two.
    for (const char* digit : {"1", "2", "3", "4", "5", "6", "7", "8", "9"})
        ListBox1->Items()->Add(digit);
    ListBox1->SetBiDiMode(bdRightToLeft);
    ListBox1->SetHint("ListBox");

    // The array holds the addresses of the members, so the loop below can both create the buttons
    // and store them in the form.
    TRadioButton** radios[] = {&RadioButton1, &RadioButton2, &RadioButton3,
                               &RadioButton4, &RadioButton5, &RadioButton6,
                               &RadioButton7, &RadioButton8, &RadioButton9};
    for (int i = 0; i < 9; ++i) {
        auto* radio = *radios[i] = new TRadioButton(client);
        // The buttons fill three columns from top to bottom. For i = 4 the column is 1 and the row
        // 1, giving left 368, top 336 and the caption 5; the last column is 41 wide instead of 33.
        place(radio, 328 + 40 * (i / 3), 312 + 24 * (i % 3), i < 6 ? 33 : 41, 17);
        radio->SetCaption(QString::number(i + 1));
    }

    Panel1 = new TPanel(client);
    place(Panel1, 8, 400, 441, 17);
    Panel1->SetBevels(bvRaised, bvLowered);
    Panel1->SetColor(clBtnHighlight);

    Button4 = new TButton(client);
    place(Button4, 552, 64, 73, 25);
    Button4->SetFont(font(times(15, true)));
    Button4->SetCaption("Очичтить");

    ProgressBar1 = new TProgressBar(client);
    place(ProgressBar1, 8, 344, 305, 25);
    // The range matches that of TrackBar1, so TrackBar1Change can copy the position across without
    // converting it.
    ProgressBar1->SetRange(0, 100);
    ProgressBar1->SetPosition(0);
    ProgressBar1->SetSmooth(false);

    TrackBar1 = new TTrackBar(client);
    place(TrackBar1, 0, 376, 321, 20);
    TrackBar1->SetRange(0, 100);
    TrackBar1->SetPosition(0);
    TrackBar1->SetSteps(1, 2);
    TrackBar1->SetThumbLength(scale(20));
    TrackBar1->SetCursor(Qt::SplitHCursor);

    // Non-visual objects.
    ColorDialog1 = new TColorDialog(this);
    ColorDialog1->SetColor(clBlack);

    MainMenu1 = new TMainMenu(this);
    N1 = new TMenuItem(this);
    N1->SetCaption("Опции");
    N3 = new TMenuItem(this);
    N3->SetCaption("Изменить цвет формы");
    N4 = new TMenuItem(this);
    N4->SetCaption("Изменить заголовок формы");
    N5 = new TMenuItem(this);
    N5->SetCaption("-");
    N2 = new TMenuItem(this);
    N2->SetCaption("Выход");
    // The order of these calls sets the order in the menu, which is not that of the names: N2
    // comes last, after the N5 entry.
    N1->Add(N3);
    N1->Add(N4);
    N1->Add(N5);
    N1->Add(N2);
    MainMenu1->Add(N1);

    PopupMenu1 = new TPopupMenu(this);
    // The context menu has items of its own for the commands of the main menu, and each is bound
    // below to a handler of its own.
    N6 = new TMenuItem(this);
    N6->SetCaption("Изменить цвет формы");
    N7 = new TMenuItem(this);
    N7->SetCaption("Изменить заголовок формы");
    N8 = new TMenuItem(this);
    N8->SetCaption("-");
    N9 = new TMenuItem(this);
    N9->SetCaption("Выход");
    PopupMenu1->Add(N6);
    PopupMenu1->Add(N7);
    PopupMenu1->Add(N8);
    PopupMenu1->Add(N9);

    Timer1 = new TTimer(this);
    Timer1->SetInterval(1000);
    Timer2 = new TTimer(this);
    Timer2->SetInterval(100);

    SetMenu(MainMenu1);
    SetPopupMenu(PopupMenu1);

    // The labels that caption a control, and those that show a sum's answer, which a screen
    // reader on that sum reads as its description.
    Label1->SetFocusControl(ComboBox1);
    Label8->SetFocusControl(ScrollBar1);
    // The labels must stand in the order of the group's items, since answer i is tied to button i.
    // The five items have to exist by now.
    TLabel* answers[] = {Label3, Label4, Label5, Label6, Label7};
    for (int i = 0; i < 5; ++i)
        answers[i]->SetDescriptionFor(RadioGroup1->Buttons(i));

    // Names for assistive technology, where a control's own text does not say what it is for.
    Edit1->SetAccessibleName("Заголовок формы");
    Memo1->SetAccessibleName("Журнал времени");
    ListBox1->SetAccessibleName("Цифра");
    TrackBar1->SetAccessibleName("Ползунок");
    ProgressBar1->SetAccessibleName("Индикатор");
    PaintBox1->SetAccessibleName("Область рисования");
    Image1->SetAccessibleName("Картинка");
    Bevel1->SetAccessibleName("Рамка");
    Panel1->SetAccessibleName("Выбранные цифры");
    Label2->SetAccessibleName("Часы");
    Label2->SetLiveRegion(TLiveRegion::Polite);
    // Ten numbers a second would drown every other announcement.
    Label9->SetAccessibleName("Случайное число");
    Label9->SetLiveRegion(TLiveRegion::Off);

    // Keyboard order, in the order numbers of the definition. The panel and the progress bar
    // are never tab stops; radio buttons are tab stops only while checked, and the radio group
    // is reached through its chosen item.
    ScrollBar1->SetTabStop(true);
    Panel1->SetTabStop(false);
    ProgressBar1->SetTabStop(false);
    TControl* order[] = {Edit1,        Button1,      Button2,      ComboBox1,    RadioGroup1,
                         Memo1,        BitBtn1,      ScrollBar1,   Button3,      ListBox1,
                         RadioButton1, RadioButton2, RadioButton3, RadioButton4, RadioButton5,
                         RadioButton6, RadioButton7, RadioButton8, RadioButton9, Panel1,
                         Button4,      ProgressBar1, TrackBar1};
    // Qt keeps widgets that never take the focus out of the chain, so the chain runs through
    // the ones that can, with the group's items in the group's place.
    std::vector<QWidget*> chain;
    for (TControl* control : order) {
        // The group adds its item buttons instead of itself, so five widgets take its place
        // between ComboBox1 and Memo1.
        if (control == RadioGroup1) {
            for (int i = 0; i < RadioGroup1->Items()->Count(); ++i)
                chain.push_back(RadioGroup1->Buttons(i)->Widget());
        } else if (control->Widget()->focusPolicy() != Qt::NoFocus) {
            chain.push_back(control->Widget());
        }
    }
    // Consecutive pairs are linked from front to back, as Qt needs for a longer chain. Writing i +
    // 1 on the left keeps an empty chain from wrapping the unsigned size around.
    for (std::size_t i = 0; i + 1 < chain.size(); ++i)
        setTabOrder(chain[i], chain[i + 1]);
    SetActiveControl(Edit1);

    // Event bindings.
    using std::bind_front;
    // The bound handlers keep a plain pointer to the form, so no control may raise an event once
    // the form is gone. Assigning them after the initial texts and positions keeps those from
    // running a handler. Edit1 and BitBtn1 are given none here.
    Button1->OnClick = bind_front(&TForm1::Button1Click, this);
    N4->OnClick = bind_front(&TForm1::N4Click, this);
    N7->OnClick = bind_front(&TForm1::N7Click, this);
    Button2->OnClick = bind_front(&TForm1::Button2Click, this);
    N3->OnClick = bind_front(&TForm1::N3Click, this);
    N6->OnClick = bind_front(&TForm1::N6Click, this);
    N2->OnClick = bind_front(&TForm1::N2Click, this);
    N9->OnClick = bind_front(&TForm1::N9Click, this);
    ComboBox1->OnChange = bind_front(&TForm1::ComboBox1Change, this);
    ScrollBar1->OnChange = bind_front(&TForm1::ScrollBar1Change, this);
    Timer1->SetOnTimer(bind_front(&TForm1::Timer1Timer, this));
    Timer2->SetOnTimer(bind_front(&TForm1::Timer2Timer, this));
    RadioGroup1->OnClick = bind_front(&TForm1::RadioGroup1Click, this);
    ListBox1->OnClick = bind_front(&TForm1::ListBox1Click, this);
    RadioButton1->OnClick = bind_front(&TForm1::RadioButton1Click, this);
    RadioButton2->OnClick = bind_front(&TForm1::RadioButton2Click, this);
    RadioButton3->OnClick = bind_front(&TForm1::RadioButton3Click, this);
    RadioButton4->OnClick = bind_front(&TForm1::RadioButton4Click, this);
    RadioButton5->OnClick = bind_front(&TForm1::RadioButton5Click, this);
    RadioButton6->OnClick = bind_front(&TForm1::RadioButton6Click, this);
    RadioButton7->OnClick = bind_front(&TForm1::RadioButton7Click, this);
    RadioButton8->OnClick = bind_front(&TForm1::RadioButton8Click, this);
    RadioButton9->OnClick = bind_front(&TForm1::RadioButton9Click, this);
    Button3->OnClick = bind_front(&TForm1::Button3Click, this);
    Button4->OnClick = bind_front(&TForm1::Button4Click, this);
    TrackBar1->OnChange = bind_front(&TForm1::TrackBar1Change, this);
}
