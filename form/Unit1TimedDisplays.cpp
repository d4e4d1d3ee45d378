// What the two timers show: the beeping clock with its log, and the random number.

#include "Unit1.h"

#include "Random.h"
#include "SysUtils.h"

void TForm1::Timer1Timer(TObject*)
{
    TApplication::Beep();
    const QTime now = Time();
    Label2->SetCaption(TimeToStr(now));
    Memo1->Lines()->Add(TimeToStr(now));
}

// Seeded afresh from the fast clock on every tick, so each number depends only on the moment.
void TForm1::Timer2Timer(TObject*)
{
    SetRandSeed(HighResolutionCounterLow32());
    Label9->SetCaption(IntToStr(Random(10000)));
}
