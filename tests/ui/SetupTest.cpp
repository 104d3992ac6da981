// The setup dialog against a real settings object in a temporary home.
#include "ScriptedDialogs.h"
#include "UiTestEnvironment.h"

#include "settings/Settings.h"
#include "ui/main/Application.h"
#include "session/SerialPortList.h"
#include "ui/widgets/UpDown.h"
#include "ui/dialogs/fSetup.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <memory>

// Runs each slot against a fresh dialog. init builds scripted dialogs, settings and the form in
// that order, and cleanup tears them down and fails the case when the scripted dialogs report
// problems. Cases that need a refill change m_ports or m_devices, which the installed listers read
// on every poll.
class TSetupTest : public QObject
{
    Q_OBJECT

private:
    // Finds a child of the form by its object name. A missing control ends the whole run through
    // qFatal, so callers use the pointer without a null check and a renamed control fails loudly.
    template <typename T> T* Control(const char* name)
    {
        T* control = m_form->findChild<T*>(QString::fromLatin1(name));
        if (control == nullptr)
            qFatal("no control %s", name);
        return control;
    }
    QLineEdit* NameEdit() { return Control<QLineEdit>("DataNameEdit"); }
    // Reads either a byte count such as "4 bytes / 10 bytes" or "Invalid Survey Name", as the
    // cases below expect.
    QString LengthLabel() { return Control<QLabel>("DataNameErrorLabel")->text(); }
    QComboBox* Ports() { return Control<QComboBox>("ComboBoxPortSelect"); }
    // A real mouse click, so the dialog's own OK handling, its checks and its storing all run.
    void ClickOK() { QTest::mouseClick(Control<QPushButton>("ButtonOK"), Qt::LeftButton); }
    // Waits until the window is exposed, so typed keys and clicks reach it.
    void Show()
    {
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    }
    // Types one character at a time so the name is filtered as keyboard input. ASCII goes as key
    // clicks and anything else as a key event carrying only its text: in "Ice€7" the euro sign is
    // sent as text with Key_unknown and the other four characters as clicks.
    void TypeName(const QString& text)
    {
        NameEdit()->clear();
        NameEdit()->setFocus();
        for (const QChar c : text) {
            if (c.unicode() < 0x80)
                QTest::keyClick(NameEdit(), c.toLatin1());
            else
                QTest::sendKeyEvent(QTest::Click, NameEdit(), Qt::Key_unknown, QString(c),
                                    Qt::NoModifier);
        }
    }

    // Scripts message boxes and folder choosers; the slots queue an expectation on it before the
    // action that opens one.
    std::unique_ptr<TScriptedDialogsScope> m_dialogs;
    std::unique_ptr<TSettings> m_settings;
    // Declared after m_settings, so it is destroyed first; the form is given a raw pointer to the
    // settings.
    std::unique_ptr<TFormSetup> m_form;
    // Names returned by the lister set in init; changing it simulates plugging and unplugging at
    // the dialog's next poll.
    QStringList m_ports;
    // What the identity lister returns in the cases that install one.
    std::vector<TPortIdentity> m_devices;
    // Counts calls of the identity lister in listFollowsAPlugWithinAboutASecond.
    int m_polls = 0;

    QString Description() { return Control<QLabel>("PortDescriptionLabel")->text(); }
    // Adds USB ids, a serial number, a description and a manufacturer to a plain port. Two of
    // these with the same ids differ only by serial, which chosenDeviceIsFollowedByIdentity relies
    // on.
    static TPortIdentity Ftdi(const char* name, const char* serial)
    {
        TPortIdentity port = Plain(name);
        port.VendorId = 0x0403;
        port.ProductId = 0x6001;
        port.SerialNumber = QString::fromLatin1(serial);
        port.Description = QStringLiteral("FT232R USB UART");
        port.Manufacturer = QStringLiteral("FTDI");
        return port;
    }
    // Same kind of fields as the helper above but with no serial number, so its description has no
    // serial part.
    static TPortIdentity Ch340(const char* name)
    {
        TPortIdentity port = Plain(name);
        port.VendorId = 0x1a86;
        port.ProductId = 0x7523;
        port.Description = QStringLiteral("USB Serial");
        port.Manufacturer = QStringLiteral("QinHeng Electronics");
        return port;
    }
    // Only a name and a /dev/ location, for a port the system tells nothing more about.
    static TPortIdentity Plain(const char* name)
    {
        TPortIdentity port;
        port.PortName = QString::fromLatin1(name);
        port.SystemLocation = QStringLiteral("/dev/") + port.PortName;
        return port;
    }

private slots:
    void init()
    {
        // Two names with the stored one second, so a case can tell the stored choice from the
        // first item.
        m_ports = {QStringLiteral("ttyUSB0"), QStringLiteral("ttyACM0")};
        m_devices.clear();
        m_polls = 0;
        // Set before the form is built, so its first fill already sees m_ports.
        SetSerialPortLister([this] { return m_ports; });
        m_dialogs = std::make_unique<TScriptedDialogsScope>();
        m_settings = std::make_unique<TSettings>();
        m_settings->SetComPort(QStringLiteral("ttyACM0"));
        m_settings->SetDataName(QByteArrayLiteral("Run7"));
        // Built last because it reads the settings it is given.
        m_form = std::make_unique<TFormSetup>(m_settings.get());
    }
    void cleanup()
    {
        // Read before teardown while the scripted scope still exists. The verify comes last so
        // everything is reset even when a case leaves problems.
        const QStringList problems = (*m_dialogs)->Problems();
        // Form before settings, the reverse of init.
        m_form.reset();
        m_settings.reset();
        m_dialogs.reset();
        SetSerialPortLister(nullptr);
        // Each case starts from the initial settings.
        QFile::remove(DefaultSettingsFolder() + IniFileName);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    }

    void showFillsControlsFromSettings()
    {
        // Unit and baud rate are set before Show, so the form must read them when shown. The rate
        // list starts with 19200 and the stored 9600 is selected.
        m_settings->SetDisplayUnit(duImperial);
        m_settings->SetBaudRateByName(QStringLiteral("9600"));
        Show();
        QCOMPARE(Control<QTabWidget>("PageControl")->currentIndex(), 0);
        QCOMPARE(Control<QLineEdit>("EditDataDirectory")->text(), m_settings->DataDir());
        QCOMPARE(NameEdit()->text(), QStringLiteral("Run7"));
        QCOMPARE(LengthLabel(), QStringLiteral("4 bytes / 10 bytes"));
        QVERIFY(Control<QRadioButton>("RadioImperial")->isChecked());
        QCOMPARE(Ports()->count(), 2);
        QCOMPARE(Ports()->currentText(), QStringLiteral("ttyACM0"));
        QComboBox* rates = Control<QComboBox>("ComboBoxBaudRate");
        QCOMPARE(rates->itemText(0), QStringLiteral("19200"));
        QCOMPARE(rates->itemText(1), QStringLiteral("9600"));
        QCOMPARE(rates->currentText(), QStringLiteral("9600"));
        QVERIFY(Control<QGroupBox>("GroupBox2")->isHidden());
        QVERIFY(!Control<QGroupBox>("GroupBox1")->isHidden());
        QCOMPARE(m_form->windowTitle(), QStringLiteral("Setup"));
    }

    // Out-of-range pages fall back to page 0: 2 with only two pages, and -1.
    void pageChoice_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("shown");
        QTest::newRow("settings") << 0 << 0;
        QTest::newRow("connection") << 1 << 1;
        QTest::newRow("past the end") << 2 << 0;
        QTest::newRow("negative") << -1 << 0;
    }
    void pageChoice()
    {
        QFETCH(int, page);
        QFETCH(int, shown);
        QCOMPARE(m_form->PageCount(), 2);
        // Set before Show, so the chosen page must survive showing.
        m_form->SetActivePage(page);
        Show();
        QCOMPARE(Control<QTabWidget>("PageControl")->currentIndex(), shown);
    }

    // Each row gives what is typed, what the edit keeps and the label afterwards. '?' and the euro
    // sign are dropped, é stays and counts as one byte so "Néve" is 4 bytes, and typing stops at
    // 10 bytes.
    void typedNameIsCleaned_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<QString>("label");
        QTest::newRow("question mark") << "Core?1"
                                       << "Core1"
                                       << "5 bytes / 10 bytes";
        QTest::newRow("outside code page") << QString::fromUtf8("Ice\u20ac7") << "Ice7"
                                           << "4 bytes / 10 bytes";
        QTest::newRow("Latin-1 letter") << QString::fromUtf8("N\u00e9ve")
                                        << QString::fromUtf8("N\u00e9ve") << "4 bytes / 10 bytes";
        QTest::newRow("ten bytes") << "ABCDEFGHIJ"
                                   << "ABCDEFGHIJ"
                                   << "10 bytes / 10 bytes";
        QTest::newRow("eleventh not taken") << "ABCDEFGHIJK"
                                            << "ABCDEFGHIJ"
                                            << "10 bytes / 10 bytes";
        QTest::newRow("wildcard allowed") << "Core*"
                                          << "Core*"
                                          << "5 bytes / 10 bytes";
        // These characters are kept in the edit, e.g. "Co:re", but turn the label to "Invalid
        // Survey Name" instead of a count.
        for (const char* bad : {":", "/", "\\", "\"", "<", ">", "|", "#", "!"}) {
            const QString name = QStringLiteral("Co") + QString::fromLatin1(bad) + "re";
            QTest::newRow(bad) << name << name << "Invalid Survey Name";
        }
    }
    void typedNameIsCleaned()
    {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QFETCH(QString, label);
        Show();
        TypeName(typed);
        QCOMPARE(NameEdit()->text(), kept);
        QCOMPARE(LengthLabel(), label);
    }

    // With the caret at 4, between "Core" and "12", typing '?' moves it to 5. Removing that
    // character does not move it back, so it stays at 5. setText runs the same cleaning.
    void cleaningKeepsTheCaret()
    {
        Show();
        TypeName(QStringLiteral("Core12"));
        NameEdit()->setCursorPosition(4);
        QTest::keyClicks(NameEdit(), QStringLiteral("?"));
        QCOMPARE(NameEdit()->text(), QStringLiteral("Core12"));
        QCOMPARE(NameEdit()->cursorPosition(), 5);
        // The caret was past the end of the shorter text: it goes to the end.
        NameEdit()->setText(QStringLiteral("AB?"));
        QCOMPARE(NameEdit()->text(), QStringLiteral("AB"));
        QCOMPARE(NameEdit()->cursorPosition(), 2);
    }

    // An empty name counts as zero bytes, not as invalid.
    void emptyNameShowsZeroBytes()
    {
        Show();
        NameEdit()->clear();
        QCOMPARE(LengthLabel(), QStringLiteral("0 bytes / 10 bytes"));
    }

    // A caret of -1 means the caret is not checked. The number steps by one and the caret lands
    // after it: "Core-09" up gives "Core-10" with the caret at 7, and "7up" down gives "6up" with
    // it at 1. The hyphen is not a sign, zero goes no lower, and a name with no digit gets "1"
    // appended.
    void arrowsRenumber_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("up");
        QTest::addColumn<QString>("result");
        QTest::addColumn<int>("caret");
        QTest::newRow("up") << "Core-1" << true << "Core-2" << 6;
        QTest::newRow("down to nine") << "Core-10" << false << "Core-9" << 6;
        QTest::newRow("carry") << "Core-09" << true << "Core-10" << 7;
        QTest::newRow("number first") << "7up" << false << "6up" << 1;
        QTest::newRow("not below zero") << "Core-0" << false << "Core-0" << -1;
        QTest::newRow("no digit") << "Core" << true << "Core1" << -1;
    }
    void arrowsRenumber()
    {
        QFETCH(QString, name);
        QFETCH(bool, up);
        QFETCH(QString, result);
        QFETCH(int, caret);
        Show();
        NameEdit()->setText(name);
        // Caret at 0, so the step must find the number wherever the caret is.
        NameEdit()->setCursorPosition(0);
        Control<TUpDown>("UpDownCoreName")->Step(up);
        QCOMPARE(NameEdit()->text(), result);
        // All names here are ASCII, so the character count equals the byte count in the label.
        QCOMPARE(LengthLabel(), QStringLiteral("%1 bytes / 10 bytes").arg(result.size()));
        if (caret >= 0)
            QCOMPARE(NameEdit()->cursorPosition(), caret);
    }

    // From "C1", 120 up steps raise the number by only 100, to 101; a down step is still taken
    // afterwards.
    void arrowsStopAfterHundredSteps()
    {
        Show();
        NameEdit()->setText(QStringLiteral("C1"));
        auto* arrows = Control<TUpDown>("UpDownCoreName");
        for (int i = 0; i < 120; ++i)
            arrows->Step(true);
        QCOMPARE(NameEdit()->text(), QStringLiteral("C101"));
        arrows->Step(false);
        QCOMPARE(NameEdit()->text(), QStringLiteral("C100"));
    }

    void setToDefault()
    {
        Show();
        TypeName(QStringLiteral("abc"));
        // The default button replaces whatever was typed with "Core-1" and updates the count to
        // its 6 bytes.
        QTest::mouseClick(Control<QPushButton>("SetDefaultNameButton"), Qt::LeftButton);
        QCOMPARE(NameEdit()->text(), QStringLiteral("Core-1"));
        QCOMPARE(LengthLabel(), QStringLiteral("6 bytes / 10 bytes"));
    }

    void invalidNameKeepsDialogOpen()
    {
        const QString oldDir = m_settings->DataDir();
        Show();
        // ':' keeps the name invalid, so the unit change made before OK must not be stored either.
        TypeName(QStringLiteral("a:b"));
        Control<QRadioButton>("RadioImperial")->setChecked(true);
        (*m_dialogs)
            ->ExpectMessage(TBoxIcon::Information,
                            QStringLiteral("Please enter a valid survey name"));
        // The queued message answers the box that OK opens. The dialog stays open and no setting
        // changes, including the unit and the folder.
        ClickOK();
        QVERIFY(m_form->isVisible());
        QCOMPARE(NameEdit()->text(), QStringLiteral("a:b"));
        QCOMPARE(m_settings->DataName(), QByteArrayLiteral("Run7"));
        QCOMPARE(m_settings->DisplayUnit(), duMetric);
        QCOMPARE(m_settings->DataDir(), oldDir);

        // A valid name then stores both the name and the unit chosen earlier in one OK.
        TypeName(QStringLiteral("ab"));
        ClickOK();
        QVERIFY(!m_form->isVisible());
        QCOMPARE(m_form->result(), int(QDialog::Accepted));
        QCOMPARE(m_settings->DataName(), QByteArrayLiteral("ab"));
        QCOMPARE(m_settings->DisplayUnit(), duImperial);
    }

    // A name the unit would store with a download's end mark in it is
    // refused at OK and never reaches the settings.
    void namesThatEndADownloadAreRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("prompt") << QStringLiteral("Core>1");
        QTest::newRow("end mark") << QStringLiteral("Core!1");
        QTest::newRow("name end") << QStringLiteral("Core#1");
        QTest::newRow("prompt last") << QStringLiteral("Core1>");
    }
    // The label already reads invalid while typing, and OK shows the same message as for other
    // invalid names.
    void namesThatEndADownloadAreRefused()
    {
        QFETCH(QString, name);
        Show();
        TypeName(name);
        QCOMPARE(LengthLabel(), QStringLiteral("Invalid Survey Name"));
        (*m_dialogs)
            ->ExpectMessage(TBoxIcon::Information,
                            QStringLiteral("Please enter a valid survey name"));
        ClickOK();
        QVERIFY(m_form->isVisible());
        QCOMPARE(m_settings->DataName(), QByteArrayLiteral("Run7"));
    }

    // OK with an empty name keeps "Run7", and a second form on the same settings shows it again.
    void emptyNameKeepsStoredName()
    {
        Show();
        NameEdit()->clear();
        ClickOK();
        QCOMPARE(m_settings->DataName(), QByteArrayLiteral("Run7"));
        // A local form, destroyed at the end of this case before cleanup resets the settings it
        // points to.
        TFormSetup again(m_settings.get());
        again.show();
        QCOMPARE(again.findChild<QLineEdit*>(QStringLiteral("DataNameEdit"))->text(),
                 QStringLiteral("Run7"));
    }

    void unitsAreStored_data()
    {
        QTest::addColumn<QString>("radio");
        QTest::addColumn<int>("unit");
        QTest::newRow("imperial") << "RadioImperial" << int(duImperial);
        QTest::newRow("metric") << "RadioMetric" << int(duMetric);
    }
    void unitsAreStored()
    {
        QFETCH(QString, radio);
        QFETCH(int, unit);
        // Starts from the other unit, so a change is seen only if OK writes the chosen one.
        m_settings->SetDisplayUnit(unit == duMetric ? duImperial : duMetric);
        Show();
        // The temporary byte array lives until the end of the full expression, which covers the
        // lookup.
        Control<QRadioButton>(radio.toLatin1().constData())->setChecked(true);
        ClickOK();
        QCOMPARE(int(m_settings->DisplayUnit()), unit);
    }

    // Three missing levels below a temporary folder are all made at OK and the folder is stored;
    // the temporary folder is removed when the case ends.
    void missingFolderIsCreatedOnConfirm()
    {
        QTemporaryDir base;
        const QString folder = base.path() + "/exports/ice/2026";
        Show();
        Control<QLineEdit>("EditDataDirectory")->setText(folder);
        QVERIFY(!QDir(folder).exists());
        ClickOK();
        QVERIFY(QDir(folder).exists());
        QCOMPARE(m_settings->DataDir(), folder);
    }

    // A path under a regular file cannot be made; the empty row leaves the folder an empty string.
    void folderThatCannotBeMadeIsNotStored_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("below a file") << "file";
        QTest::newRow("empty") << "empty";
    }
    void folderThatCannotBeMadeIsNotStored()
    {
        QFETCH(QString, kind);
        QTemporaryDir base;
        QString folder;
        if (kind == "file") {
            // The file stays after blocker closes at the end of the block, so the path below it
            // still cannot be made.
            QFile blocker(base.path() + "/plain.txt");
            QVERIFY(blocker.open(QIODevice::WriteOnly));
            folder = blocker.fileName() + "/data";
        }
        const QString oldDir = m_settings->DataDir();
        Show();
        Control<QLineEdit>("EditDataDirectory")->setText(folder);
        TypeName(QStringLiteral("Next"));
        ClickOK();
        // A folder that cannot be made does not hold the dialog open: it closes, keeps the old
        // folder and still stores the new name.
        QVERIFY(!m_form->isVisible());
        QCOMPARE(m_settings->DataDir(), oldDir);
        QCOMPARE(m_settings->DataName(), QByteArrayLiteral("Next"));
    }

    void browsePutsChosenFolder()
    {
        Show();
        QLineEdit* edit = Control<QLineEdit>("EditDataDirectory");
        const QString before = edit->text();
        (*m_dialogs)->ExpectFolder(std::nullopt);
        QTest::mouseClick(Control<QPushButton>("ButtonBrowse"), Qt::LeftButton);
        QCOMPARE(edit->text(), before);
        (*m_dialogs)->ExpectFolder(QStringLiteral("/media/field/cores"));
        QTest::mouseClick(Control<QPushButton>("ButtonBrowse"), Qt::LeftButton);
        QCOMPARE(edit->text(), QStringLiteral("/media/field/cores"));
    }

    void chosenPortIsStored()
    {
        Show();
        // Switches pages on the shown dialog; index 0 is ttyUSB0, different from the stored
        // ttyACM0.
        m_form->SetActivePage(1);
        Ports()->setCurrentIndex(0);
        ClickOK();
        QCOMPARE(m_settings->ComPort(), QStringLiteral("ttyUSB0"));
    }

    void typedPortDoesNotCount()
    {
        Show();
        // Text typed into the combo's edit is not stored; only a listed item is.
        Ports()->setEditText(QStringLiteral("/dev/pts/9"));
        ClickOK();
        QCOMPARE(m_settings->ComPort(), QStringLiteral("ttyACM0"));
    }

    void noSerialDevicesLeavesPort()
    {
        // With no devices nothing is selected, and OK keeps the stored port rather than clearing
        // it.
        m_ports.clear();
        Show();
        QCOMPARE(Ports()->count(), 0);
        QCOMPARE(Ports()->currentIndex(), -1);
        ClickOK();
        QCOMPARE(m_settings->ComPort(), QStringLiteral("ttyACM0"));
    }

    void storedPortMissingSelectsNothing()
    {
        // A stored port that is not listed selects nothing and is kept at OK.
        m_settings->SetComPort(QStringLiteral("ttyUSB7"));
        Show();
        QCOMPARE(Ports()->currentIndex(), -1);
        ClickOK();
        QCOMPARE(m_settings->ComPort(), QStringLiteral("ttyUSB7"));
    }

    void devicesComingAndGoingRefillTheList()
    {
        // The QTRY macros process events while they wait, so the dialog's periodic refill runs and
        // sees each change of m_ports at its next poll. In the second change ttyUSB0 moves from
        // index 0 to 1 and is still the selection.
        Show();
        // Untouched, the list follows the stored port.
        QCOMPARE(Ports()->currentText(), QStringLiteral("ttyACM0"));
        m_ports.append(QStringLiteral("ttyUSB1"));
        QTRY_COMPARE_WITH_TIMEOUT(Ports()->count(), 3, 10000);
        QCOMPARE(Ports()->currentText(), QStringLiteral("ttyACM0"));
        // A device picked stays picked while others come and go.
        Ports()->setCurrentIndex(0);
        QCOMPARE(Ports()->currentText(), QStringLiteral("ttyUSB0"));
        m_ports = {QStringLiteral("ttyUSB1"), QStringLiteral("ttyUSB0")};
        QTRY_COMPARE_WITH_TIMEOUT(Ports()->count(), 2, 10000);
        QCOMPARE(Ports()->currentText(), QStringLiteral("ttyUSB0"));
        // Gone, it is picked again when it comes back.
        m_ports = {QStringLiteral("ttyUSB1")};
        QTRY_COMPARE_WITH_TIMEOUT(Ports()->count(), 1, 10000);
        // Once removed, the pick leaves nothing selected rather than falling to another port.
        QCOMPARE(Ports()->currentIndex(), -1);
        m_ports = {QStringLiteral("ttyUSB1"), QStringLiteral("ttyUSB0")};
        QTRY_COMPARE_WITH_TIMEOUT(Ports()->count(), 2, 10000);
        QCOMPARE(Ports()->currentText(), QStringLiteral("ttyUSB0"));
        ClickOK();
        QCOMPARE(m_settings->ComPort(), QStringLiteral("ttyUSB0"));
    }

    void portsAreListedWithWhatTheSystemKnows()
    {
        // With an identity lister set, its three ports fill the list although m_ports still holds
        // two names. Column 1 of the model joins description, manufacturer, serial number and the
        // ids as four-digit lowercase hex, skipping what is missing; a plain port gets an empty
        // string.
        m_devices = {Ftdi("ttyUSB0", "A9X3K2"), Ch340("ttyUSB1"), Plain("ttyS4")};
        SetSerialPortIdentityLister([this] { return m_devices; });
        m_settings->SetComPort(QStringLiteral("ttyUSB1"));
        m_form->SetActivePage(1);
        Show();
        QCOMPARE(Ports()->count(), 3);
        const QStringList names{"ttyUSB0", "ttyUSB1", "ttyS4"};
        const QStringList about{"FT232R USB UART, FTDI, serial number A9X3K2, USB 0403:6001",
                                "USB Serial, QinHeng Electronics, USB 1a86:7523", ""};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(Ports()->itemText(i), names[i]);
            QCOMPARE(Ports()->model()->index(i, 1).data().toString(), about[i]);
        }
        QCOMPARE(Ports()->currentText(), QStringLiteral("ttyUSB1"));
        // The description label shows the name, a colon and the same text.
        QCOMPARE(Description(), "ttyUSB1: " + about[1]);

        // The open list is wide enough for the names and what is known of them.
        Ports()->showPopup();
        // The popup view is a tree view, so the second column can be shown next to the names.
        auto* view = qobject_cast<QTreeView*>(Ports()->view());
        QVERIFY(view != nullptr);
        QTRY_VERIFY(view->isVisible());
        QVERIFY(!view->isColumnHidden(1));
        QVERIFY2(view->viewport()->width() >= view->columnWidth(0) + view->columnWidth(1),
                 qPrintable(QStringLiteral("%1 < %2 + %3")
                                .arg(view->viewport()->width())
                                .arg(view->columnWidth(0))
                                .arg(view->columnWidth(1))));
        Ports()->hidePopup();

        Ports()->setCurrentIndex(0);
        QCOMPARE(Description(), "ttyUSB0: " + about[0]);
        Ports()->setCurrentIndex(2);
        // When nothing is known, a fixed sentence is shown instead of an empty text.
        QCOMPARE(Description(),
                 QStringLiteral("ttyS4: the system tells nothing more of this port."));
        Ports()->setCurrentIndex(0);
        // What is stored is the name, as before.
        ClickOK();
        QCOMPARE(m_settings->ComPort(), QStringLiteral("ttyUSB0"));
    }

    void chosenDeviceIsFollowedByIdentity()
    {
        // Picks ttyUSB0 with serial A9X3K2 and takes it away. It comes back as ttyUSB2 while
        // another adapter with the same ids holds ttyUSB0, so the selection follows the serial and
        // OK stores the new name.
        m_devices = {Ftdi("ttyUSB0", "A9X3K2"), Ch340("ttyUSB1")};
        SetSerialPortIdentityLister([this] { return m_devices; });
        m_settings->SetComPort(QStringLiteral("ttyUSB1"));
        Show();
        Ports()->setCurrentIndex(0);
        // Unplugged and plugged back while another adapter of its model took
        // its old name: the list keeps to the device, not to the name.
        m_devices = {Ch340("ttyUSB1")};
        QTRY_COMPARE_WITH_TIMEOUT(Ports()->count(), 1, 10000);
        // While the pick is missing, nothing is selected and the description is empty.
        QCOMPARE(Ports()->currentIndex(), -1);
        QCOMPARE(Description(), QString());
        m_devices = {Ftdi("ttyUSB0", "B7Q1Z0"), Ch340("ttyUSB1"), Ftdi("ttyUSB2", "A9X3K2")};
        QTRY_COMPARE_WITH_TIMEOUT(Ports()->count(), 3, 10000);
        QCOMPARE(Ports()->currentText(), QStringLiteral("ttyUSB2"));
        QVERIFY(Description().contains(QStringLiteral("A9X3K2")));
        ClickOK();
        QCOMPARE(m_settings->ComPort(), QStringLiteral("ttyUSB2"));
    }

    void pickedDeviceGoneLeavesStoredPort()
    {
        // The picked ttyUSB1 disappears and leaves no selection. OK then keeps ttyACM0 from init,
        // which was never in this list.
        m_devices = {Ftdi("ttyUSB0", "A9X3K2"), Ch340("ttyUSB1")};
        SetSerialPortIdentityLister([this] { return m_devices; });
        Show();
        Ports()->setCurrentIndex(1);
        m_devices = {Ftdi("ttyUSB0", "A9X3K2")};
        QTRY_COMPARE_WITH_TIMEOUT(Ports()->count(), 1, 10000);
        QCOMPARE(Ports()->currentIndex(), -1);
        ClickOK();
        QCOMPARE(m_settings->ComPort(), QStringLiteral("ttyACM0"));
    }

    // The list is polled about once a second while the dialog is open.
    void listFollowsAPlugWithinAboutASecond()
    {
        m_devices = {Ch340("ttyUSB1")};
        // Counts calls, so the case can wait for a poll before plugging.
        SetSerialPortIdentityLister([this] {
            ++m_polls;
            return m_devices;
        });
        Show();
        QCOMPARE(Ports()->count(), 1);
        // Start right after a poll, so the next one is a whole period away.
        const int polls = m_polls;
        QTRY_VERIFY_WITH_TIMEOUT(m_polls > polls, 10000);
        // The time from plug to refill must lie between 500 ms and 3 s. The lower bound fails if
        // the list is refilled sooner than the next timed poll.
        QElapsedTimer plugged;
        plugged.start();
        m_devices.push_back(Ftdi("ttyUSB0", "A9X3K2"));
        QTRY_COMPARE_WITH_TIMEOUT(Ports()->count(), 2, 10000);
        // About a second, with room for a busy machine.
        QVERIFY2(plugged.elapsed() < 3000, qPrintable(QString::number(plugged.elapsed())));
        QVERIFY2(plugged.elapsed() > 500, qPrintable(QString::number(plugged.elapsed())));
    }

    // Neither Escape nor close() hides the dialog; only OK does.
    void escapeDoesNotClose()
    {
        Show();
        QTest::keyClick(m_form.get(), Qt::Key_Escape);
        m_form->close();
        QVERIFY(m_form->isVisible());
        ClickOK();
        QVERIFY(!m_form->isVisible());
    }

    void confirmedSettingsSurviveTheNextStart()
    {
        // The folder is made first so the settings can be written under it.
        QVERIFY(QDir().mkpath(DefaultSettingsFolder()));
        QTemporaryDir base;
        Show();
        Control<QLineEdit>("EditDataDirectory")->setText(base.path());
        Ports()->setCurrentIndex(0);
        Control<QRadioButton>("RadioImperial")->setChecked(true);
        ClickOK();
        // Destroying the form and settings and building new settings reads back what OK stored:
        // folder, port and unit. The name set in init comes back empty from the new object.
        m_form.reset();
        m_settings.reset();

        m_settings = std::make_unique<TSettings>();
        QCOMPARE(m_settings->DataDir(), base.path());
        QCOMPARE(m_settings->ComPort(), QStringLiteral("ttyUSB0"));
        QCOMPARE(m_settings->DisplayUnit(), duImperial);
        QCOMPARE(m_settings->DataName(), QByteArray());
        // A new form on the reloaded settings shows the same values.
        m_form = std::make_unique<TFormSetup>(m_settings.get());
        Show();
        QCOMPARE(Control<QLineEdit>("EditDataDirectory")->text(), base.path());
        QCOMPARE(Ports()->currentText(), QStringLiteral("ttyUSB0"));
        QVERIFY(Control<QRadioButton>("RadioImperial")->isChecked());
    }
};

// The environment is created before the application object, as the header asks.
ECM_UI_TEST_MAIN(TSetupTest)

#include "SetupTest.moc"
