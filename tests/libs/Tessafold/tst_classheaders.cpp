// The library as its users include it: each exported class by a header named
// exactly after it (as Qt gives QString beside qstring.h), which must hold
// on a case-sensitive file system, and one such header for every exported
// class there is.

#include <CCtrlclt>
#include <DevMgr>
#include <Helper>
#include <NET_SDK>
#include <TessafoldManage>

#include <QDir>
#include <QRegularExpression>
#include <QtTest>

class TestClassHeaders : public QObject
{
    Q_OBJECT

private slots:
    void headersBringTheirClass();
    void everyExportedClassHasOne();
};

void TestClassHeaders::headersBringTheirClass()
{
    QCOMPARE(TessafoldManage::staticMetaObject.className(), "TessafoldManage");
    QCOMPARE(DevMgr::staticMetaObject.className(), "DevMgr");
    QCOMPARE(CCtrlclt::staticMetaObject.className(), "CCtrlclt");
    QCOMPARE(NET_SDK::staticMetaObject.className(), "NET_SDK");
    QVERIFY(sizeof(Helper) > 0);
}

void TestClassHeaders::everyExportedClassHasOne()
{
    const QDir source(QStringLiteral(TESSAFOLD_SOURCE_DIR));
    // Exported classes at namespace level (nested helpers have none).
    const QRegularExpression exported(QStringLiteral("^class TESSAFOLD_EXPORT (\\w+)"),
                                      QRegularExpression::MultilineOption);
    QStringList classes;
    for (const QString& name : source.entryList({QStringLiteral("*.h")}, QDir::Files)) {
        QFile header(source.filePath(name));
        QVERIFY(header.open(QIODevice::ReadOnly));
        auto it = exported.globalMatch(QString::fromUtf8(header.readAll()));
        while (it.hasNext())
            classes << it.next().captured(1);
    }
    QVERIFY(classes.contains(QStringLiteral("TessafoldManage")));
    for (const QString& name : qAsConst(classes))
        QVERIFY2(QFileInfo(source.filePath(name)).isFile(), qPrintable(name));
}

QTEST_APPLESS_MAIN(TestClassHeaders)
#include "tst_classheaders.moc"
