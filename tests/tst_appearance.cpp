#include <QTest>
class TestAppearance : public QObject { Q_OBJECT };
QTEST_MAIN(TestAppearance)
#include "tst_appearance.moc"
