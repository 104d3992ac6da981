/*
 * Builds and runs the setup dialog. A Settings page holds the data folder, data name and display
 * units; a Connection page holds the serial port list and a hidden baud rate list. Each show
 * reloads every field from TSettings and starts a one-second poll that refills the port list
 * whenever the set of devices changes; hiding stops the poll. The data name is kept to the unit's
 * 8-bit set as it is typed. OK writes each valid field back and accepts, while reject does
 * nothing, so Escape leaves the dialog open.
 */
#include "ui/dialogs/fSetup.h"

#include "platform/Latin1.h"
#include "settings/Settings.h"
#include "ui/dialogs/Dialogs.h"
#include "ui/widgets/Fonts.h"
#include "session/SerialPortList.h"
#include "ui/widgets/UpDown.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStandardItemModel>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Serves both as the edit's character limit and as the maximum shown in the length text.
constexpr int MaxDataNameBytes = 10;
// USB serial devices are noticed by comparing the device list this often.
constexpr int DevicePollMs = 1000;

const QString PortHint = QStringLiteral("Disconnect and Reconnect ECM to see which ComPort "
                                        "disappears and reappears to check which port to use.");

// Sets the object name and hands the widget back, so creating and naming fit in one expression.
template <typename T> T* Named(T* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// One row of the connection page: a caption, a drop-down list and a hint.
QGroupBox* ComboGroup(QWidget* parent, const char* name, const QString& title,
                      const char* labelName, const QString& caption, QComboBox* comboBox,
                      const char* hintName)
{
    auto* group = Named(new QGroupBox(title, parent), name);
    group->setMinimumHeight(73);
    group->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* layout = new QHBoxLayout(group);
    auto* label = Named(new QLabel(caption, group), labelName);
    label->setBuddy(comboBox);
    // Reparented into the group. Editable with NoInsert, so typed text never becomes an entry, and
    // SelectedItemText ignores text that matches no entry.
    comboBox->setParent(group);
    comboBox->setEditable(true);
    comboBox->setInsertPolicy(QComboBox::NoInsert);
    comboBox->setFixedWidth(145);
    auto* hint = Named(new QLabel(PortHint, group), hintName);
    hint->setWordWrap(true);
    layout->addWidget(label);
    layout->addWidget(comboBox);
    layout->addWidget(hint, 1);
    return group;
}

// The port list shows each device's name and, beside it, what the system
// knows of it; the entry's text stays the name alone.
void MakeDescribedList(QComboBox* comboBox)
{
    // Column 0 holds the name and column 1 the description; the combo box shows column 0, so its
    // text stays the bare name.
    auto* model = new QStandardItemModel(0, 2, comboBox);
    comboBox->setModel(model);
    auto* view = new QTreeView(comboBox);
    view->setHeaderHidden(true);
    view->setRootIsDecorated(false);
    view->setItemsExpandable(false);
    view->setAllColumnsShowFocus(true);
    view->setUniformRowHeights(true);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    comboBox->setView(view);
}

} // namespace

// CustomizeWindowHint with only WindowTitleHint asks for a title bar without the system buttons.
TFormSetup::TFormSetup(TSettings* settings, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_Settings(settings)
{
    setObjectName(QStringLiteral("FormSetup"));
    setWindowTitle(QStringLiteral("Setup"));
    setFont(UiFont(8));
    // Must run before the connects below, which use the widgets it creates.
    BuildLayout();

    m_devicePoll = new QTimer(this);
    m_devicePoll->setInterval(DevicePollMs);
    // Runs only while the dialog is shown: showEvent starts it and hideEvent stops it.
    connect(m_devicePoll, &QTimer::timeout, this, &TFormSetup::PollSerialDevices);

    // Also fires during clear and setCurrentIndex in FillPortList; m_fillingPorts tells those
    // calls apart from a user's choice.
    connect(ComboBoxPortSelect, &QComboBox::currentIndexChanged, this,
            &TFormSetup::PortSelectChange);
    connect(DataNameEdit, &QLineEdit::textChanged, this, &TFormSetup::DataNameEditChange);
    connect(UpDownCoreName, &TUpDown::Clicked, this, &TFormSetup::UpDownCoreNameClick);
    connect(SetDefaultNameButton, &QPushButton::clicked, this,
            &TFormSetup::SetDefaultNameButtonClick);
    connect(ButtonBrowse, &QPushButton::clicked, this, &TFormSetup::ButtonBrowseClick);
    connect(ButtonOK, &QPushButton::clicked, this, &TFormSetup::ButtonOKClick);
}

void TFormSetup::BuildLayout()
{
    auto* formLayout = new QVBoxLayout(this);
    formLayout->setContentsMargins(0, 0, 0, 0);
    formLayout->setSpacing(0);

    PageControl = Named(new QTabWidget(this), "PageControl");
    formLayout->addWidget(PageControl, 1);

    // Page "Settings": the folder across the top, name and units below.
    auto* tabSheet1 = Named(new QWidget, "TabSheet1");
    auto* grid = new QGridLayout(tabSheet1);
    grid->setObjectName(QStringLiteral("GridPanelSettings"));
    grid->setContentsMargins(3, 3, 3, 3);
    grid->setSpacing(3);
    // Extra height is split 40:60 between the folder row and the name and units row.
    grid->setRowStretch(0, 40);
    grid->setRowStretch(1, 60);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);

    auto* dataDirGroup =
        Named(new QGroupBox(QStringLiteral("Data directory")), "DataDirectoryGroupBox");
    auto* dataDirLayout = new QHBoxLayout(dataDirGroup);
    EditDataDirectory = Named(new QLineEdit(dataDirGroup), "EditDataDirectory");
    ButtonBrowse = Named(new QPushButton(QStringLiteral("Browse"), dataDirGroup), "ButtonBrowse");
    ButtonBrowse->setFixedWidth(75);
    dataDirLayout->addWidget(EditDataDirectory, 1);
    dataDirLayout->addWidget(ButtonBrowse);
    grid->addWidget(dataDirGroup, 0, 0, 1, 2);

    auto* dataNameGroup = Named(new QGroupBox(QStringLiteral("Data name")), "DataNameGroupBox");
    auto* dataNameLayout = new QVBoxLayout(dataNameGroup);
    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(0);
    DataNameEdit = Named(new QLineEdit(dataNameGroup), "DataNameEdit");
    DataNameEdit->setAlignment(Qt::AlignCenter);
    DataNameEdit->setMaxLength(MaxDataNameBytes);
    DataNameEdit->setMinimumWidth(60);
    DataNameEdit->setMaximumWidth(194);
    DataNameEdit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    UpDownCoreName = Named(new TUpDown(dataNameGroup), "UpDownCoreName");
    UpDownCoreName->SetRange(-100, 100);
    UpDownCoreName->SetPosition(0);
    // Same height as the edit beside it, so the two read as one control.
    UpDownCoreName->setFixedSize(30, DataNameEdit->sizeHint().height());
    // The edit takes its designed width before the space around it grows.
    nameRow->addStretch(1);
    // Stretch 100 against 1 on each side gives the edit nearly all extra width up to its 194-pixel
    // maximum; the sides take what is left.
    nameRow->addWidget(DataNameEdit, 100);
    nameRow->addWidget(UpDownCoreName);
    nameRow->addStretch(1);
    dataNameLayout->addLayout(nameRow);
    dataNameLayout->addStretch();
    DataNameErrorLabel = Named(new QLabel(dataNameGroup), "DataNameErrorLabel");
    DataNameErrorLabel->setAlignment(Qt::AlignCenter);
    dataNameLayout->addWidget(DataNameErrorLabel);
    SetDefaultNameButton = Named(new QPushButton(QStringLiteral("Set to Default"), dataNameGroup),
                                 "SetDefaultNameButton");
    dataNameLayout->addWidget(SetDefaultNameButton);
    grid->addWidget(dataNameGroup, 1, 0);

    auto* unitGroup =
        Named(new QGroupBox(QStringLiteral("Display Units")), "RadioGroupDisplayUnit");
    auto* unitLayout = new QGridLayout(unitGroup);
    RadioMetric = Named(new QRadioButton(QStringLiteral("Metric"), unitGroup), "RadioMetric");
    RadioImperial = Named(new QRadioButton(QStringLiteral("Imperial"), unitGroup), "RadioImperial");
    auto* units = new QButtonGroup(unitGroup);
    units->addButton(RadioMetric, duMetric);
    units->addButton(RadioImperial, duImperial);
    unitLayout->addWidget(RadioMetric, 0, 0);
    unitLayout->addWidget(RadioImperial, 0, 1);
    grid->addWidget(unitGroup, 1, 1);

    PageControl->addTab(tabSheet1, QStringLiteral("Settings"));

    // Page "Connection": the port; the baud rate is kept but not shown.
    auto* tabSheet2 = Named(new QWidget, "TabSheet2");
    auto* connectionLayout = new QVBoxLayout(tabSheet2);
    connectionLayout->setContentsMargins(3, 3, 3, 3);
    ComboBoxPortSelect = Named(new QComboBox, "ComboBoxPortSelect");
    connectionLayout->addWidget(ComboGroup(tabSheet2, "GroupBox1", QStringLiteral("Com Port"),
                                           "LabelPortSelect", QStringLiteral("ECM Port:"),
                                           ComboBoxPortSelect, "ComPortHintLabel"));
    MakeDescribedList(ComboBoxPortSelect);
    PortDescriptionLabel = Named(new QLabel(tabSheet2), "PortDescriptionLabel");
    PortDescriptionLabel->setWordWrap(true);
    PortDescriptionLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    PortDescriptionLabel->setContentsMargins(6, 0, 6, 0);
    connectionLayout->addWidget(PortDescriptionLabel);
    ComboBoxBaudRate = Named(new QComboBox, "ComboBoxBaudRate");
    QGroupBox* baudGroup = ComboGroup(tabSheet2, "GroupBox2", QStringLiteral("Baud Rate"), "Label1",
                                      QStringLiteral("Baud Rate:"), ComboBoxBaudRate, "Label2");
    // Hidden, yet still filled on each show and read back on OK.
    baudGroup->hide();
    connectionLayout->addWidget(baudGroup);
    connectionLayout->addStretch();
    PageControl->addTab(tabSheet2, QStringLiteral("Connection"));

    auto* btnPanel = Named(new QWidget(this), "BtnPanel");
    auto* btnLayout = new QHBoxLayout(btnPanel);
    btnLayout->setContentsMargins(25, 3, 25, 3);
    ButtonOK = Named(new QPushButton(QStringLiteral("OK"), btnPanel), "ButtonOK");
    ButtonOK->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    ButtonOK->setDefault(true);
    ButtonOK->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    btnLayout->addWidget(ButtonOK);
    // At least 41 pixels, more when the style's button is taller.
    btnPanel->setFixedHeight(std::max(41, ButtonOK->sizeHint().height() + 6));
    formLayout->addWidget(btnPanel);

    // At least 502x222, larger only if the layout's minimum needs more.
    setFixedSize(QSize(502, 222).expandedTo(formLayout->minimumSize()));
}

void TFormSetup::SetActivePage(int index)
{
    // Out-of-range indices are ignored.
    if (index >= 0 && index < PageControl->count())
        PageControl->setCurrentIndex(index);
}

int TFormSetup::PageCount() const
{
    return PageControl->count();
}

void TFormSetup::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Centred on the screen only on the first show; later shows keep the place the user moved it
    // to.
    if (!m_shown) {
        m_shown = true;
        if (const QScreen* shown = screen()) {
            QRect frame = frameGeometry();
            frame.moveCenter(shown->availableGeometry().center());
            move(frame.topLeft());
        }
    }
    // Reloading on every show discards edits that were not confirmed with OK.
    FormShow();
    m_devicePoll->start();
}

void TFormSetup::hideEvent(QHideEvent* event)
{
    m_devicePoll->stop();
    QDialog::hideEvent(event);
}

// Escape calls reject; leaving it empty keeps the dialog open.
void TFormSetup::reject() {}

void TFormSetup::FormShow()
{
    // Cleared so that the port stored in the settings, not a device chosen during an earlier
    // showing, picks the entry.
    m_chosenPort.reset();
    FillPortList();
    FillBaudRateList();
    EditDataDirectory->setText(m_Settings->DataDir());
    DataNameEdit->setText(FromLatin1(m_Settings->DataName()));
    if (m_Settings->DisplayUnit() == duMetric)
        RadioMetric->setChecked(true);
    else
        RadioImperial->setChecked(true);
    // Called directly because setText emits textChanged only when the text differs, and the length
    // label must be refreshed either way.
    DataNameEditChange();
}

void TFormSetup::FillPortList()
{
    // Kept in row order, so a combo index is also an index into m_knownPorts.
    m_knownPorts = ListSerialPortIdentities();
    // While set, PortSelectChange leaves m_chosenPort alone and ShowPortDescription clears the
    // label.
    m_fillingPorts = true;
    ComboBoxPortSelect->clear();
    // These casts rely on the model and view that MakeDescribedList installed.
    auto* model = static_cast<QStandardItemModel*>(ComboBoxPortSelect->model());
    model->setColumnCount(2);
    int selected = -1;
    for (int row = 0; row < int(m_knownPorts.size()); ++row) {
        const TPortIdentity& port = m_knownPorts[size_t(row)];
        const QString description = DescribePort(port);
        auto* name = new QStandardItem(port.PortName);
        auto* about = new QStandardItem(description);
        name->setToolTip(description);
        about->setToolTip(description);
        about->setForeground(ComboBoxPortSelect->palette().brush(QPalette::PlaceholderText));
        model->appendRow({name, about});
        // The device picked before stays picked, under whatever name it has now.
        const bool wanted =
            m_chosenPort ? SameDevice(*m_chosenPort, port) : port.PortName == m_Settings->ComPort();
        if (wanted && selected < 0)
            selected = row;
    }
    auto* view = static_cast<QTreeView*>(ComboBoxPortSelect->view());
    view->resizeColumnToContents(0);
    view->resizeColumnToContents(1);
    // Room for both columns beside a scroll bar, should the list grow long.
    view->setMinimumWidth(view->columnWidth(0) + view->columnWidth(1) + 2 * view->frameWidth() +
                          view->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4);
    // -1 when nothing matched leaves no entry chosen. m_chosenPort then keeps its earlier device,
    // so that device is picked again if it reappears.
    ComboBoxPortSelect->setCurrentIndex(selected);
    if (selected >= 0)
        m_chosenPort = m_knownPorts[size_t(selected)];
    m_fillingPorts = false;
    // Called after the flag is cleared, so the label describes the entry now chosen.
    ShowPortDescription();
}

void TFormSetup::PortSelectChange(int index)
{
    // An index of -1, or one arriving mid-fill, keeps the earlier choice.
    if (!m_fillingPorts && index >= 0 && index < int(m_knownPorts.size()))
        m_chosenPort = m_knownPorts[size_t(index)];
    ShowPortDescription();
}

void TFormSetup::ShowPortDescription()
{
    const int index = ComboBoxPortSelect->currentIndex();
    if (m_fillingPorts || index < 0 || index >= int(m_knownPorts.size())) {
        PortDescriptionLabel->clear();
        return;
    }
    const TPortIdentity& port = m_knownPorts[size_t(index)];
    const QString description = DescribePort(port);
    PortDescriptionLabel->setText(
        port.PortName + QStringLiteral(": ") +
        (description.isEmpty() ? QStringLiteral("the system tells nothing more of this port.")
                               : description));
}

void TFormSetup::FillBaudRateList()
{
    QStringList names;
    m_Settings->GetBaudRateNames(names);
    ComboBoxBaudRate->clear();
    ComboBoxBaudRate->addItems(names);
    // findText gives -1 when the stored rate is not in the list, leaving no entry chosen.
    ComboBoxBaudRate->setCurrentIndex(ComboBoxBaudRate->findText(m_Settings->GetBaudRateText()));
}

QString TFormSetup::SelectedItemText(const QComboBox& comboBox)
{
    // Typed text that differs from the chosen entry selects nothing.
    const int index = comboBox.currentIndex();
    // If "ttyUSB0" is chosen but the text is edited to "ttyUSB1", the result is empty and OK keeps
    // the stored value.
    if (index < 0 || comboBox.currentText() != comboBox.itemText(index))
        return QString();
    return comboBox.itemText(index);
}

bool TFormSetup::IsValidDataName(const QByteArray& name)
{
    // Besides what a file name may not hold: the unit ends a typed name at
    // "#", and a "!" or ">" in a stored name would end every later memory
    // download at that core (either marks the download's end), so the cores
    // after it could never be collected. ">" is named here for that reason
    // too, not only as a file-name character.
    static const QByteArray forbidden("\"/:<\\|#!>");
    // Control bytes below 32 are refused as well; bytes from 128 up pass, and an empty name counts
    // as valid.
    return std::none_of(name.begin(), name.end(), [](char c) {
        return static_cast<unsigned char>(c) < 32 || forbidden.contains(c);
    });
}

QString TFormSetup::DataNameLengthText(const QByteArray& name)
{
    if (!IsValidDataName(name))
        return QStringLiteral("Invalid Survey Name");
    // "SURVEY1" shows as "7 bytes / 10 bytes".
    return QStringLiteral("%1 bytes / %2 bytes").arg(name.size()).arg(MaxDataNameBytes);
}

void TFormSetup::ShowDataNameLength(const QByteArray& name)
{
    DataNameErrorLabel->setText(DataNameLengthText(name));
}

void TFormSetup::DataNameEditChange()
{
    // Saved because setText moves the caret to the end.
    const int caret = DataNameEdit->cursorPosition();
    // Characters outside the unit's 8-bit set turn into "?", which the unit
    // cannot take either: both go.
    QByteArray name = ToLatin1(DataNameEdit->text());
    name.replace('?', QByteArray());
    const QString text = FromLatin1(name);
    // The changed text re-enters this handler once through textChanged; that second pass finds
    // nothing to strip and stops.
    if (text != DataNameEdit->text())
        DataNameEdit->setText(text);
    // "AB?C" with the caret at 4 becomes "ABC" with the caret at 3, clamped to the new length.
    DataNameEdit->setCursorPosition(std::min<int>(caret, text.size()));
    ShowDataNameLength(name);
}

void TFormSetup::UpDownCoreNameClick(bool up)
{
    const TDataNameStep step = NextDataName(ToLatin1(DataNameEdit->text()), up);
    DataNameEdit->setText(FromLatin1(step.Name));
    // Without a caret from the step, setText leaves the caret at the end.
    if (step.Caret)
        DataNameEdit->setCursorPosition(*step.Caret);
}

void TFormSetup::SetDefaultNameButtonClick()
{
    // setText emits textChanged when the name differs, which refreshes the length label through
    // DataNameEditChange.
    DataNameEdit->setText(FromLatin1(DefaultDataName()));
}

void TFormSetup::ButtonBrowseClick()
{
    const std::optional<QString> folder = Dialogs().PickFolder(this);
    if (!folder)
        return;
    EditDataDirectory->setText(*folder);
    // Brings the setup dialog back to the front after the folder picker closes.
    raise();
    activateWindow();
}

void TFormSetup::PollSerialDevices()
{
    const std::vector<TPortIdentity> present = ListSerialPortIdentities();
    // Vector equality also compares order, so a reordered list counts as a change.
    if (present == m_knownPorts)
        return;
    auto listed = [](const std::vector<TPortIdentity>& ports, const TPortIdentity& port) {
        return std::find(ports.begin(), ports.end(), port) != ports.end();
    };
    // The name of one device that came or went.
    QString changed;
    // The present list is searched first, so a device that appeared is named before one that left.
    // With known {A, B} and present {B, C}, C is named.
    for (const std::vector<TPortIdentity>* ports : {&present, &std::as_const(m_knownPorts)}) {
        for (const TPortIdentity& port : *ports) {
            if (changed.isEmpty() && listed(present, port) != listed(m_knownPorts, port))
                changed = port.PortName;
        }
    }
    // When the lists hold the same entries in another order, changed stays empty; the refill
    // happens all the same.
    ComPortDeviceChange(changed);
}

void TFormSetup::ComPortDeviceChange(const QString& deviceName)
{
    // The name is not used: any change refills the whole list, keeping the chosen device through
    // m_chosenPort.
    Q_UNUSED(deviceName);
    FillPortList();
}

void TFormSetup::ButtonOKClick()
{
    // An empty name leaves the stored one in place. An invalid name stops OK before anything is
    // saved, and the dialog stays open.
    if (!DataNameEdit->text().isEmpty()) {
        const QByteArray name = ToLatin1(DataNameEdit->text());
        if (!IsValidDataName(name)) {
            Dialogs().Message(this, TBoxIcon::Information, ApplicationTitle(),
                              QStringLiteral("Please enter a valid survey name"));
            return;
        }
        m_Settings->SetDataName(name);
    }

    // A folder that cannot be made leaves the old one in place.
    const QString folder = EditDataDirectory->text();
    if (!folder.isEmpty()) {
        // The result of mkpath is not checked here; the second isDir test decides whether the
        // folder is stored.
        if (!QFileInfo(folder).isDir())
            QDir().mkpath(folder);
        if (QFileInfo(folder).isDir())
            m_Settings->SetDataDir(folder);
    }

    // Typed text that matches no entry stores nothing.
    const QString port = SelectedItemText(*ComboBoxPortSelect);
    if (!port.isEmpty())
        m_Settings->SetComPort(port);

    const QString baudRate = SelectedItemText(*ComboBoxBaudRate);
    if (!baudRate.isEmpty())
        m_Settings->SetBaudRateByName(baudRate);

    // If neither button is checked, the stored unit stays as it was.
    if (RadioMetric->isChecked())
        m_Settings->SetDisplayUnit(duMetric);
    else if (RadioImperial->isChecked())
        m_Settings->SetDisplayUnit(duImperial);

    // Reached only after the name check passed; the fields after it are stored or skipped one by
    // one.
    accept();
}
