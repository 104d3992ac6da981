#pragma once

#include <QByteArray>
#include <QDialog>
#include <QStringList>

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTimer;
class TSettings;
class TUpDown;

// The modal dialog that edits the settings: data folder, data name, display
// units and serial port. It writes into the settings only when OK is pressed.
class TFormSetup : public QDialog
{
    Q_OBJECT

public:
    explicit TFormSetup(TSettings* settings, QWidget* parent = nullptr);

    // Page 0 is "Settings", page 1 "Connection"; other indexes change nothing.
    void SetActivePage(int index);
    int PageCount() const;

    // The length label's text for a data name.
    static QString DataNameLengthText(const QByteArray& name);

public slots:
    // There is no cancel: Escape and the window's close request are ignored.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private slots:
    void DataNameEditChange();
    void UpDownCoreNameClick(bool up);
    void SetDefaultNameButtonClick();
    void ButtonBrowseClick();
    void ComPortDeviceChange(const QString& deviceName);
    void ButtonOKClick();
    void PollSerialDevices();

private:
    void BuildLayout();
    void FormShow();
    void FillPortList();
    void FillBaudRateList();
    void ShowDataNameLength(const QByteArray& name);
    static QString SelectedItemText(const QComboBox& comboBox);
    static bool IsValidDataName(const QByteArray& name);

    TSettings* m_Settings;
    QStringList m_knownPorts;
    bool m_shown = false;

    QTabWidget* PageControl = nullptr;
    QLineEdit* EditDataDirectory = nullptr;
    QPushButton* ButtonBrowse = nullptr;
    QLineEdit* DataNameEdit = nullptr;
    TUpDown* UpDownCoreName = nullptr;
    QLabel* DataNameErrorLabel = nullptr;
    QPushButton* SetDefaultNameButton = nullptr;
    QRadioButton* RadioMetric = nullptr;
    QRadioButton* RadioImperial = nullptr;
    QComboBox* ComboBoxPortSelect = nullptr;
    QComboBox* ComboBoxBaudRate = nullptr;
    QPushButton* ButtonOK = nullptr;
    QTimer* m_devicePoll = nullptr;
};
