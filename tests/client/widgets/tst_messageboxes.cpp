// The seam for message boxes and file choosers: a recorder keeps what each
// box would show and answers as scripted; without one, the real dialogs are
// built as the console describes them (checked here by answering them from
// a timer, so no test waits on an operator).

#include "messageboxrecorder.h"
#include "widgettest.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

class TestMessageBoxes : public QObject
{
    Q_OBJECT

private slots:
    void recorderKeepsAWarning();
    void confirmGoesAheadOnlyOnYes();
    void standardButtons();
    void existingFileLoop();
    void recorderIsRemovedWithItsScope();
    void realWarningIsBuiltAsAsked();
    void realConfirmTakesEscapeAsNo();
    void realCriticalBoxForAMissingFile();
    void realFileChooser();
    void realBoxAnswersToItsLetters_data();
    void realBoxAnswersToItsLetters();
    void realBoxShowsItsWholeTitle_data();
    void realBoxShowsItsWholeTitle();
    void secondClickOnAClosedBox_data();
    void secondClickOnAClosedBox();

private:
    // Creates an empty file in `dir` and returns its path.
    static QString makeFile(const QTemporaryDir& dir, const QString& name);
    // Runs `answer` on the modal dialog that opens next.
    static void whenModalOpens(std::function<void(QWidget*)> answer);

    struct SeenBox
    {
        QString title;
        QString text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QStringList buttons; // sorted
    };
    // Answers the next real message box with the button of text `choose`,
    // keeping what the box showed.
    static void answerRealBox(const QString& choose, SeenBox* seen);
};

QString TestMessageBoxes::makeFile(const QTemporaryDir& dir, const QString& name)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    return path;
}

void TestMessageBoxes::recorderKeepsAWarning()
{
    MessageBoxRecorder boxes;
    QCOMPARE(MessageBoxes::warning(nullptr, QStringLiteral("提示"), QStringLiteral("操作失败！"),
                                   QStringLiteral("是(Y)")),
             0);
    QCOMPARE(boxes.boxes.size(), 1);
    const MessageBoxes::Box box = boxes.boxes.first();
    QCOMPARE(box.parent, nullptr);
    QCOMPARE(box.icon, QMessageBox::Warning);
    QCOMPARE(box.title, QStringLiteral("提示"));
    QCOMPARE(box.text, QStringLiteral("操作失败！"));
    QCOMPARE(MessageBoxRecorder::buttonTexts(box), QStringList({"是(Y)"}));
    QCOMPARE(box.defaultButton, 0);
    QCOMPARE(box.escapeButton, -1);
}

void TestMessageBoxes::confirmGoesAheadOnlyOnYes()
{
    MessageBoxRecorder boxes;
    boxes.answer(0);
    boxes.answer(1);
    boxes.answer(-1); // closed without a button
    const QString ask = QStringLiteral("是否删除选中模式？");
    QVERIFY(MessageBoxes::confirm(nullptr, QStringLiteral("提示"), ask));
    QVERIFY(!MessageBoxes::confirm(nullptr, QStringLiteral("提示"), ask));
    QVERIFY(!MessageBoxes::confirm(nullptr, QStringLiteral("提示"), ask));
    QCOMPARE(boxes.boxes.size(), 3);
    QCOMPARE(MessageBoxRecorder::buttonTexts(boxes.boxes.last()), QStringList({"是(Y)", "否(N)"}));
    QCOMPARE(boxes.boxes.last().escapeButton, 1);
}

void TestMessageBoxes::standardButtons()
{
    MessageBoxRecorder boxes;
    QCOMPARE(MessageBoxes::warning(nullptr, QStringLiteral("提示"), QStringLiteral("声音操作失败!"),
                                   QMessageBox::Ok),
             QMessageBox::Ok);
    boxes.answer(1);
    QCOMPARE(MessageBoxes::question(nullptr, QStringLiteral("提示"), QStringLiteral("继续？")),
             QMessageBox::No);
    QCOMPARE(MessageBoxRecorder::buttonTexts(boxes.boxes.last()), QStringList({"Yes", "No"}));
    QCOMPARE(boxes.boxes.last().icon, QMessageBox::Question);
    boxes.answer(-1);
    QCOMPARE(MessageBoxes::information(nullptr, QString(), QString()), QMessageBox::NoButton);
}

void TestMessageBoxes::existingFileLoop()
{
    QTemporaryDir dir;
    const QString there = makeFile(dir, QStringLiteral("backup.vqbk"));
    QVERIFY(QFileInfo::exists(there));

    MessageBoxRecorder boxes;
    boxes.answerFile(dir.filePath(QStringLiteral("gone.vqbk")));
    boxes.answerFile(there);
    MessageBoxes::FileRequest request;
    request.defaultSuffix = QStringLiteral("vqbk");
    QCOMPARE(MessageBoxes::chooseExistingFile(request), there);
    QCOMPARE(boxes.fileRequests.size(), 2);
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes.first().title, QStringLiteral("Error"));
    QCOMPARE(boxes.boxes.first().text,
             dir.filePath(QStringLiteral("gone.vqbk")) + QStringLiteral("不存在。\n请验证文件名是否正确。"));

    QCOMPARE(MessageBoxes::chooseExistingFile(request), QString()); // cancelled
    QCOMPARE(boxes.boxes.size(), 1);
}

void TestMessageBoxes::recorderIsRemovedWithItsScope()
{
    MessageBoxes* real = MessageBoxes::instance();
    {
        MessageBoxRecorder boxes;
        QCOMPARE(MessageBoxes::instance(), &boxes);
    }
    QCOMPARE(MessageBoxes::instance(), real);
}

void TestMessageBoxes::whenModalOpens(std::function<void(QWidget*)> answer)
{
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, answer] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            poll->stop();
            poll->deleteLater();
            answer(modal);
            // A dialog the answer failed to close must not hold the test.
            QTimer::singleShot(2000, modal, [modal] { QMetaObject::invokeMethod(modal, "reject"); });
        }
    });
    poll->start();
}

void TestMessageBoxes::answerRealBox(const QString& choose, SeenBox* seen)
{
    whenModalOpens([choose, seen](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box)
            return;
        seen->title = box->windowTitle();
        seen->text = box->text();
        seen->icon = box->icon();
        QAbstractButton* chosen = nullptr;
        for (QAbstractButton* b : box->buttons()) {
            seen->buttons << b->text().remove(QLatin1Char('&'));
            if (seen->buttons.last() == choose)
                chosen = b;
        }
        seen->buttons.sort();
        if (chosen)
            chosen->click();
    });
}

void TestMessageBoxes::realWarningIsBuiltAsAsked()
{
    SeenBox seen;
    answerRealBox(QStringLiteral("否(N)"), &seen);
    const int chosen = MessageBoxes::warning(nullptr, QStringLiteral("提示"), QStringLiteral("是否删除该设备！"),
                                             QStringLiteral("是(Y)"), QStringLiteral("否(N)"));
    QCOMPARE(chosen, 1);
    QCOMPARE(seen.title, QStringLiteral("提示"));
    QCOMPARE(seen.text, QStringLiteral("是否删除该设备！"));
    QCOMPARE(seen.icon, QMessageBox::Warning);
    QCOMPARE(seen.buttons, QStringList({"否(N)", "是(Y)"}));
}

void TestMessageBoxes::realConfirmTakesEscapeAsNo()
{
    QString escapeText;
    bool closedByEscape = false;
    whenModalOpens([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY(box);
        // As shown: the marker of the key underlines, it is not shown.
        if (box->escapeButton())
            escapeText = box->escapeButton()->text().remove(QLatin1Char('&'));
        QTest::keyClick(box, Qt::Key_Escape);
        closedByEscape = !box->isVisible();
    });
    QVERIFY(!MessageBoxes::confirm(nullptr, QStringLiteral("提示"), QStringLiteral("是否删除选中模式？")));
    QVERIFY(closedByEscape);
    QCOMPARE(escapeText, QStringLiteral("否(N)"));
}

void TestMessageBoxes::realCriticalBoxForAMissingFile()
{
    SeenBox seen;
    answerRealBox(QStringLiteral("OK"), &seen);
    MessageBoxes::missingFile(nullptr, QStringLiteral("/tmp/a.ev"));
    QCOMPARE(seen.title, QStringLiteral("Error"));
    QCOMPARE(seen.text, QStringLiteral("/tmp/a.ev不存在。\n请验证文件名是否正确。"));
    QCOMPARE(seen.icon, QMessageBox::Critical);
    QCOMPARE(seen.buttons, QStringList({"OK"}));
}

void TestMessageBoxes::realFileChooser()
{
    QTemporaryDir dir;
    const QString target = makeFile(dir, QStringLiteral("升级.ev"));
    QVERIFY(QFileInfo::exists(target));

    QStringList filters;
    whenModalOpens([&](QWidget* modal) {
        auto* chooser = qobject_cast<QFileDialog*>(modal);
        QVERIFY(chooser);
        filters = chooser->nameFilters();
        // Entered in the name field, as an operator would, in one go: the
        // field is read when accepted, whatever the folder view has loaded
        // by then. (Key by key, the view loading meanwhile selects what the
        // field holds and its completer writes under the typing: "升级.ev.ev".)
        auto* name = chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        name->setCompleter(nullptr);
        name->setText(QFileInfo(target).fileName());
        QCOMPARE(name->text(), QFileInfo(target).fileName());
        QMetaObject::invokeMethod(chooser, "accept");
    });
    MessageBoxes::FileRequest request;
    request.directory = dir.path();
    request.nameFilter = QStringLiteral("ev file (*.ev)");
    request.defaultSuffix = QStringLiteral("ev");
    QCOMPARE(MessageBoxes::chooseFile(request), target);
    QCOMPARE(filters, QStringList({"ev file (*.ev)"}));

    whenModalOpens([](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); });
    QCOMPARE(MessageBoxes::chooseFile(request), QString());
}

void TestMessageBoxes::realBoxAnswersToItsLetters_data()
{
    QTest::addColumn<QString>("question");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("chosen"); // index of the button
    QTest::newRow("unsaved, Y") << "unsaved" << int(Qt::Key_Y) << 0;
    QTest::newRow("unsaved, N") << "unsaved" << int(Qt::Key_N) << 1;
    QTest::newRow("unsaved, Escape") << "unsaved" << int(Qt::Key_Escape) << 2;
    QTest::newRow("unsaved, Return") << "unsaved" << int(Qt::Key_Return) << 0;
    QTest::newRow("confirm, Y") << "confirm" << int(Qt::Key_Y) << 0;
    QTest::newRow("confirm, N") << "confirm" << int(Qt::Key_N) << 1;
    // A letter no button shows chooses nothing.
    QTest::newRow("unsaved, Q") << "unsaved" << int(Qt::Key_Q) << -1;
}

void TestMessageBoxes::realBoxAnswersToItsLetters()
{
    QFETCH(QString, question);
    QFETCH(int, key);
    QFETCH(int, chosen);
    MessageBoxRecorder boxes;
    boxes.showRealBoxes = true;
    boxes.answer(-1); // what counts when no key chooses
    QStringList shownTexts;
    boxes.whileOpen = [&](const MessageBoxes::Box&) {
        QMessageBox* box = boxes.shown;
        QVERIFY(box && box->isVisible());
        for (QAbstractButton* b : box->buttons())
            shownTexts << b->text().remove(QLatin1Char('&'));
        // Where the key goes: the button that holds the focus, then the box.
        QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, Qt::Key(key));
        if (chosen >= 0)
            QTRY_VERIFY(box->clickedButton());
        else
            QTest::qWait(300); // longer than a button's animated click
    };
    int answer = -2;
    if (question == QLatin1String("unsaved")) {
        const MessageBoxes::Unsaved unsaved = MessageBoxes::askUnsaved(nullptr, QStringLiteral("修改尚未保存，是否保存？"));
        answer = unsaved == MessageBoxes::Unsaved::Save ? 0 : unsaved == MessageBoxes::Unsaved::Discard ? 1 : 2;
        if (chosen < 0)
            chosen = 2; // closed without a button: stays
    } else {
        answer = MessageBoxes::confirm(nullptr, QStringLiteral("提示"), QStringLiteral("是否删除选中模式？")) ? 0 : 1;
    }
    QCOMPARE(answer, chosen);
    // The texts as they were: the key is underlined, not added.
    QVERIFY2(shownTexts.contains(QStringLiteral("是(Y)")) && shownTexts.contains(QStringLiteral("否(N)")),
             qPrintable(shownTexts.join(',')));
}

void TestMessageBoxes::realBoxShowsItsWholeTitle_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::newRow("错误提示") << "错误提示" << "账户已存在！";
    QTest::newRow("提示") << "提示" << "保存成功！";
    QTest::newRow("删除配置") << "删除配置" << "是否删除选中配置";
    QTest::newRow("Error") << "Error" << "/tmp/a.ev不存在。\n请验证文件名是否正确。";
    QTest::newRow("title without text") << "批量设置失败" << "！";
}

void TestMessageBoxes::realBoxShowsItsWholeTitle()
{
    QFETCH(QString, title);
    QFETCH(QString, text);
    MessageBoxRecorder boxes;
    boxes.showRealBoxes = true;
    QFont font;
    boxes.whileOpen = [&](const MessageBoxes::Box&) { font = boxes.shown->font(); };
    MessageBoxes::warning(nullptr, title, text, QStringLiteral("确定"));
    QCOMPARE(boxes.shownSizes.size(), 1);
    // A title bar shows the title in bold beside the window's icon and three
    // buttons of some 24 pixels each, with gaps and ends.
    QFont bold = font;
    bold.setBold(true);
    const int needed = QFontMetrics(bold).horizontalAdvance(title) + 4 * 24 + 24;
    QVERIFY2(boxes.shownSizes.first().width() >= needed,
             qPrintable(QStringLiteral("%1 < %2").arg(boxes.shownSizes.first().width()).arg(needed)));
    // Still a box, not a window: no wider than the title and text need.
    QVERIFY(boxes.shownSizes.first().width() <= qMax(needed + 120, 520));
}

void TestMessageBoxes::secondClickOnAClosedBox_data()
{
    QTest::addColumn<int>("gapMs");   // from the click on the box to the next one
    QTest::addColumn<bool>("picked"); // the list's row under it is picked
    // Within the double-click time Qt pairs the two into a double click.
    QTest::newRow("in a hurry") << 60 << false;
    QTest::newRow("a click of its own") << QApplication::doubleClickInterval() + 200 << true;
}

// A box's button clicked, as the window system delivers it, over a list,
// then another click there: the box's second click goes nowhere; a click of
// the operator's own, later, picks the row.
void TestMessageBoxes::secondClickOnAClosedBox()
{
    QFETCH(int, gapMs);
    QFETCH(bool, picked);
    QListWidget list;
    list.addItems({QStringLiteral("第一行"), QStringLiteral("第二行"), QStringLiteral("第三行")});
    list.resize(300, 200);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    const QPoint target = list.viewport()->mapToGlobal(list.visualItemRect(list.item(1)).center());
    static ulong time = 5000000;
    time += 100000;
    MessageBoxRecorder boxes;
    boxes.showRealBoxes = true;
    boxes.whileOpen = [&](const MessageBoxes::Box&) {
        QMessageBox* box = boxes.shown;
        QAbstractButton* no = box->buttons().value(1);
        QVERIFY(no);
        QVERIFY(WidgetTest::placeOver(no, target));
        WidgetTest::windowButton(box->windowHandle(), target, true, time);
        WidgetTest::windowButton(box->windowHandle(), target, false, time + 40);
        QVERIFY(box->clickedButton() == no);
    };
    QVERIFY(!MessageBoxes::confirm(nullptr, QStringLiteral("提示"), QStringLiteral("是否删除选中项?")));
    WidgetTest::windowButton(list.windowHandle(), target, true, time + gapMs);
    WidgetTest::windowButton(list.windowHandle(), target, false, time + gapMs + 40);
    QCOMPARE(list.selectedItems().size(), picked ? 1 : 0);
    // Whatever came of it, the next click is the operator's.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, list.visualItemRect(list.item(2)).center());
    QCOMPARE(list.currentRow(), 2);
}

VELMORANT_WIDGET_TEST_MAIN(TestMessageBoxes)
#include "tst_messageboxes.moc"
