// The window layer's building blocks: the progress view, the busy cursor, the
// up/down arrows and the display of an exception that escapes an event handler.
#include "ScriptedDialogs.h"
#include "UiTestEnvironment.h"

#include "platform/Exception.h"
#include "ui/main/Application.h"
#include "ui/dialogs/Dialogs.h"
#include "ui/widgets/ListBox.h"
#include "ui/widgets/PointsList.h"
#include "ui/widgets/ProgressView.h"
#include "ui/widgets/SaveCursor.h"
#include "ui/widgets/UpDown.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <memory>
#include <stdexcept>

namespace {

// Counts the paint events of a widget.
class TPaintCounter : public QObject
{
public:
    // Incremented by the filter below for each paint event the watched object receives. The test
    // reads it right after AddText to tell whether a repaint happened inside that call.
    int Paints = 0;

protected:
    // Only counts: returning false passes every event, paint included, on to the watched object,
    // so installing this filter changes nothing the widget draws.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++Paints;
        return false;
    }
};

QStringList Numbered(int first, int last)
{
    QStringList lines;
    for (int i = first; i <= last; ++i)
        lines.append(QStringLiteral("Line %1").arg(i));
    return lines;
}

} // namespace

class TPartsTest : public QObject
{
    Q_OBJECT

private slots:
    // Each test function gets a fresh list box, shown and exposed before it starts, so paint and
    // scroll-bar checks see a real viewport. The 150 by 120 size keeps the long test line wider
    // than the view.
    void init()
    {
        m_list = std::make_unique<TListBox>();
        m_list->resize(150, 120);
        m_list->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_list.get()));
    }
    // Destroys the list after every test, so views registered in one test do not carry into the
    // next.
    void cleanup() { m_list.reset(); }

    void progressKeepsTheNewestLines_data()
    {
        QTest::addColumn<int>("maxLines");
        QTest::addColumn<int>("added");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("13 into 12") << 12 << 13 << Numbered(2, 13);
        QTest::newRow("12 into 12") << 12 << 12 << Numbered(1, 12);
        QTest::newRow("30 into 12") << 12 << 30 << Numbered(19, 30);
        QTest::newRow("no limit") << 0 << 40 << Numbered(1, 40);
        QTest::newRow("limit 1") << 1 << 3 << Numbered(3, 3);
    }
    void progressKeepsTheNewestLines()
    {
        QFETCH(int, maxLines);
        QFETCH(int, added);
        QFETCH(QStringList, expected);
        TProgressView view;
        view.RegisterView(QStringLiteral("FormECMMain"), m_list.get());
        view.SetMaxLines(maxLines);
        for (int i = 1; i <= added; ++i)
            view.AddText(QStringLiteral("Line %1").arg(i));
        QCOMPARE(m_list->Lines(), expected);
    }

    // An empty QString still adds a row, so the number of rows matches the number of AddText
    // calls.
    void progressShowsEmptyTextAsEmptyLine()
    {
        TProgressView view;
        view.RegisterView(QStringLiteral("v"), m_list.get());
        view.AddText(QStringLiteral("before"));
        view.AddText(QString());
        QCOMPARE(m_list->Lines(), QStringList({QStringLiteral("before"), QString()}));
    }

    // Registering a second widget under a name already used keeps the first one, and the second
    // list box receives no text at all.
    void progressIgnoresSecondRegistrationOfAName()
    {
        TListBox other;
        TProgressView view;
        view.RegisterView(QStringLiteral("FormECMMain"), m_list.get());
        view.RegisterView(QStringLiteral("FormECMMain"), &other);
        view.AddText(QStringLiteral("Connecting to ECM"));
        QCOMPARE(m_list->Lines(), QStringList{QStringLiteral("Connecting to ECM")});
        QCOMPARE(other.count(), 0);
    }

    // Both views get every line and both are trimmed by the same limit. Three lines into a limit
    // of 2 leaves "two" and "three" in each.
    void progressFansOutToEveryView()
    {
        TListBox other;
        TProgressView view;
        view.RegisterView(QStringLiteral("b"), m_list.get());
        view.RegisterView(QStringLiteral("a"), &other);
        view.SetMaxLines(2);
        for (const char* text : {"one", "two", "three"})
            view.AddText(QString::fromLatin1(text));
        const QStringList expected{QStringLiteral("two"), QStringLiteral("three")};
        QCOMPARE(m_list->Lines(), expected);
        QCOMPARE(other.Lines(), expected);
    }

    // Text added while no view is registered is not held back for a view registered later; only
    // text added after registration appears.
    void progressWithoutViewsKeepsNothing()
    {
        TProgressView view;
        view.AddText(QStringLiteral("lost 1"));
        view.AddText(QStringLiteral("lost 2"));
        view.RegisterView(QStringLiteral("late"), m_list.get());
        view.AddText(QStringLiteral("shown"));
        QCOMPARE(m_list->Lines(), QStringList{QStringLiteral("shown")});
    }

    // The list's scroll width follows the widest line it has shown, measured in the list's own
    // font.
    void progressScrollWidthGrowsAndNeverShrinks()
    {
        TProgressView view;
        view.RegisterView(QStringLiteral("v"), m_list.get());
        view.SetMaxLines(3);
        view.AddText(QStringLiteral("short"));
        const int narrow = m_list->ScrollWidth();
        QVERIFY(narrow >= m_list->fontMetrics().horizontalAdvance(QStringLiteral("short")));

        const QString wide = QStringLiteral("Old ECM Unit: AQT7-0001. Please use legacy software.");
        view.AddText(wide);
        const int widest = m_list->ScrollWidth();
        QVERIFY(widest >= m_list->fontMetrics().horizontalAdvance(wide));
        // The wide line must overflow the viewport of the 150-pixel list so the horizontal scroll
        // bar gets a range. QTRY retries because that range is updated through the event loop.
        QVERIFY(widest > m_list->viewport()->width());
        QTRY_VERIFY(m_list->horizontalScrollBar()->maximum() > 0);

        // The wide line scrolls out of the list; its width stays reachable.
        for (const char* text : {"a", "b", "c", "d"})
            view.AddText(QString::fromLatin1(text));
        // With a limit of 3, the four short lines push the wide one out. Yet the scroll width
        // keeps its value, so the scroll bar maximum stays at least widest minus viewport width.
        QVERIFY(!m_list->Lines().contains(wide));
        QCOMPARE(m_list->ScrollWidth(), widest);
        QTRY_VERIFY(m_list->horizontalScrollBar()->maximum() >=
                    widest - m_list->viewport()->width());
    }

    // Pending events are processed before the filter is installed, so any paint counted afterwards
    // comes from AddText and not from the earlier show or registration.
    void progressTextIsPaintedBeforeAddTextReturns()
    {
        TProgressView view;
        view.RegisterView(QStringLiteral("v"), m_list.get());
        QCoreApplication::processEvents();
        TPaintCounter counter;
        m_list->viewport()->installEventFilter(&counter);
        view.AddText(QStringLiteral("Collect ECM Data"));
        // No event processing happens between AddText and this check, so a positive count means
        // the text was painted inside the call.
        QVERIFY(counter.Paints > 0);
        m_list->viewport()->removeEventFilter(&counter);
    }

    // A TSaveCursor made without an argument sets the wait cursor. A nested one overrides it with
    // its own shape, and the outer shape returns when the inner scope ends. The throw leaves the
    // outer scope by unwinding, and no override may remain afterwards.
    void saveCursorRestoresOnEveryExit()
    {
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
        try {
            TSaveCursor busy;
            QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
            {
                TSaveCursor nested(Qt::CrossCursor);
                QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::CrossCursor);
            }
            QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
            throw Exception(QStringLiteral("failed"));
        } catch (const Exception&) {
        }
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    }

    // 105 up steps end at 100 with only 100 Clicked signals, so steps taken at the top of the
    // range neither move nor signal. One step down then moves to 99 and signals false.
    void upDownStopsAtItsRange()
    {
        TUpDown arrows;
        arrows.SetRange(-100, 100);
        QSignalSpy clicks(&arrows, &TUpDown::Clicked);
        for (int i = 0; i < 105; ++i)
            arrows.Step(true);
        QCOMPARE(arrows.Position(), 100);
        QCOMPARE(clicks.count(), 100);
        arrows.Step(false);
        QCOMPARE(arrows.Position(), 99);
        QCOMPARE(clicks.count(), 101);
        QCOMPARE(clicks.last().at(0).toBool(), false);

        // A mouse click on the up button at 99 moves to 100 and emits Clicked(true). A second
        // click at the top emits nothing, so the button path keeps the same limit as Step.
        clicks.clear();
        QTest::mouseClick(arrows.UpButton(), Qt::LeftButton);
        QCOMPARE(clicks.count(), 1);
        QCOMPARE(clicks.first().at(0).toBool(), true);
        QTest::mouseClick(arrows.UpButton(), Qt::LeftButton);
        QCOMPARE(clicks.count(), 1);
    }

    // An exception escaping a click handler shows an error box with its
    // message, restores the busy cursor, and the program goes on.
    void escapingExceptionIsShownAndLoopGoesOn_data()
    {
        // kind selects what the handler throws: 0 the program's Exception, 1 std::runtime_error, 2
        // an int. The int case expects an error box with an empty QString as its text.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("program's own") << 0 << QStringLiteral("'x' is not a valid integer value");
        QTest::newRow("standard") << 1 << QStringLiteral("bad thing");
        QTest::newRow("not an exception") << 2 << QString();
    }
    // Each click throws from inside the slot while a TSaveCursor is alive. The test expects the
    // error box text, no cursor override after unwinding, and a second click that still reaches
    // the handler, showing the event loop kept running.
    void escapingExceptionIsShownAndLoopGoesOn()
    {
        QFETCH(int, kind);
        QFETCH(QString, message);
        // Scripted dialogs are in place for this test only, so each error box is checked against
        // an expectation instead of being shown.
        TScriptedDialogsScope dialogs;
        QPushButton button(QStringLiteral("Go"));
        int clicks = 0;
        connect(&button, &QPushButton::clicked, &button, [&] {
            ++clicks;
            TSaveCursor busy;
            if (kind == 0)
                throw Exception(message);
            if (kind == 1)
                throw std::runtime_error(message.toStdString());
            throw 42;
        });
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));

        dialogs->ExpectMessage(TBoxIcon::Error, message);
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(clicks, 1);
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);

        dialogs->ExpectMessage(TBoxIcon::Error, message);
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(clicks, 2);
        // Problems collects mismatches between expected and shown boxes; empty means both error
        // boxes matched.
        QVERIFY2(dialogs->Problems().isEmpty(), qPrintable(dialogs->Problems().join('\n')));
    }

    // The expected question is answered yes. The unexpected one returns false and is reported, and
    // so is the message expectation that no box ever meets, giving two problems.
    void scriptedDialogsReportUnexpectedBoxes()
    {
        TScriptedDialogsScope dialogs;
        dialogs->ExpectQuestion(QStringLiteral("Set ECM clock to computer?"), true);
        QVERIFY(
            Dialogs().Question(nullptr, QString(), QStringLiteral("Set ECM clock to computer?")));
        QVERIFY(!Dialogs().Question(nullptr, QString(), QStringLiteral("Continue?")));
        dialogs->ExpectMessage(TBoxIcon::Information, QStringLiteral("Memory cleared"));
        QCOMPARE(dialogs->Problems().size(), 2);
    }

    // The real box: the message as its text, the detail below it, selectable
    // so a command in it can be copied.
    void messageWithDetailShowsBothTexts()
    {
        QString text;
        QString detail;
        QString title;
        Qt::TextInteractionFlags flags;
        // The box is modal, so MessageWithDetail returns only once it is closed. A zero-delay
        // timer runs inside that modal loop, reads the active box and accepts it. If no modal box
        // is active, it returns early and the empty values fail the comparisons.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr)
                return;
            text = box->text();
            detail = box->informativeText();
            title = box->windowTitle();
            // The informative label is found by Qt's internal object name. The flags stay empty if
            // the label is absent, which fails the selectable check.
            if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
                flags = label->textInteractionFlags();
            box->accept();
        });
        TQtDialogs().MessageWithDetail(
            nullptr, TBoxIcon::Error, QStringLiteral("ECM not found on tty"),
            QStringLiteral("ECM not found on ttyUSB0"),
            QStringLiteral("Join the group with the command \"sudo usermod -aG dialout alice\"."));
        QCOMPARE(text, QStringLiteral("ECM not found on ttyUSB0"));
        QCOMPARE(
            detail,
            QStringLiteral("Join the group with the command \"sudo usermod -aG dialout alice\"."));
        QCOMPARE(title, QStringLiteral("ECM not found on tty"));
        QVERIFY(flags.testFlag(Qt::TextSelectableByMouse));
    }

    // The points list: fixed lines, then rows made only as they come into
    // view; one line selected, moved by the keys, copied with Ctrl+C.
    void pointsListFormatsOnlyTheLinesInView()
    {
        // Two fixed header lines come first, then 25000 rows made by the callback from their data
        // index. So count is 25002, Line(2) is "0 m", Line(25001) is "24999 m", and an index past
        // the end gives an empty string.
        TPointsList list;
        list.resize(150, 120);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        int made = 0;
        list.SetLines({"Core 7", "****"}, 25000, [&made](int row) {
            ++made;
            return QStringLiteral("%1 m").arg(row);
        });
        list.repaint();
        QCOMPARE(list.count(), 25002);
        // repaint forces painting now. made counts callback calls, and fewer than 200 shows that
        // only rows near the view were formatted.
        QVERIFY2(made > 0 && made < 200, qPrintable(QString::number(made)));
        QCOMPARE(list.Line(0), QString("Core 7"));
        QCOMPARE(list.Line(2), QString("0 m"));
        QCOMPARE(list.Line(25001), QString("24999 m"));
        QCOMPARE(list.Line(25002), QString());

        QSignalSpy rows(&list, &TPointsList::currentRowChanged);
        list.setFocus();
        // Row 20000 holds data row 19998. Down moves to row 20001, data row 19999, so Ctrl+C
        // copies "19999 m", and the spy's last two entries are 20000 then 20001.
        list.setCurrentRow(20000);
        list.ScrollToRow(20000);
        QTest::keyClick(&list, Qt::Key_Down);
        QCOMPARE(list.currentRow(), 20001);
        QCOMPARE(list.selectionModel()->selectedRows().size(), 1);
        QVERIFY(rows.size() >= 2);
        QCOMPARE(rows.at(rows.size() - 2).at(0).toInt(), 20000);
        QCOMPARE(rows.back().at(0).toInt(), 20001);
        QTest::keyClick(&list, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("19999 m"));
        // Even after jumping to row 20000, fewer than 400 rows have been made.
        QVERIFY2(made < 400, qPrintable(QString::number(made)));

        // New lines leave no line current, and say so.
        list.SetLines({"a", "b", "c"});
        QCOMPARE(list.Lines(), (QStringList{"a", "b", "c"}));
        QCOMPARE(list.currentRow(), -1);
        QCOMPARE(rows.back().at(0).toInt(), -1);
        // An empty list empties the widget.
        list.SetLines({});
        QCOMPARE(list.count(), 0);
    }

    // The real box with an offer: OK (or Esc) declines it, its own button
    // takes it.
    void messageWithOfferTellsWhichButton()
    {
        // Each pass answers the same box differently: the offer button, OK, or Escape. Only the
        // offer returns true.
        for (const QString& press :
             {QStringLiteral("offer"), QStringLiteral("ok"), QStringLiteral("escape")}) {
            QStringList captions;
            QString detail;
            QTimer::singleShot(0, [&] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                if (box == nullptr)
                    return;
                detail = box->informativeText();
                for (QAbstractButton* button : box->buttons())
                    captions.append(button->text().remove(u'&'));
                // Escape is sent to the box itself, and the check below expects it to decline just
                // like OK.
                if (press == QStringLiteral("escape")) {
                    QTest::keyClick(box, Qt::Key_Escape);
                    return;
                }
                for (QAbstractButton* button : box->buttons()) {
                    // Clicks "Try It" on the offer pass and the other button, OK, on the ok pass,
                    // since the captions are exactly those two.
                    if ((button->text() == QStringLiteral("Try It")) == (press == "offer")) {
                        button->click();
                        return;
                    }
                }
            });
            const bool taken = TQtDialogs().MessageWithOffer(
                nullptr, TBoxIcon::Error, QStringLiteral("Select a port"),
                QStringLiteral("Select a port to connect to ECM."),
                QStringLiteral("Or try something else."), QStringLiteral("Try It"));
            // The '&' mnemonic markers were stripped and the captions are sorted, so the order the
            // style lays the buttons out in does not matter.
            QCOMPARE(taken, press == QStringLiteral("offer"));
            captions.sort();
            QCOMPARE(captions, (QStringList{"OK", "Try It"}));
            QCOMPARE(detail, QStringLiteral("Or try something else."));
        }
    }

private:
    // Created in init and destroyed in cleanup for each test function.
    std::unique_ptr<TListBox> m_list;
};

ECM_UI_TEST_MAIN(TPartsTest)

#include "PartsTest.moc"
