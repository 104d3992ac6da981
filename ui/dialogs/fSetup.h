#pragma once

#include "link/PortIdentity.h"

#include <QByteArray>
#include <QDialog>
#include <optional>
#include <vector>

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
    void PortSelectChange(int index);

private:
    void BuildLayout();
    void FormShow();
    void FillPortList();
    void ShowPortDescription();
    void FillBaudRateList();
    void ShowDataNameLength(const QByteArray& name);
    static QString SelectedItemText(const QComboBox& comboBox);
    static bool IsValidDataName(const QByteArray& name);

    TSettings* m_Settings;
    std::vector<TPortIdentity> m_knownPorts;
    // The device picked in the list (at first the stored port's), followed
    // by its identity while ports come and go.
    std::optional<TPortIdentity> m_chosenPort;
    bool m_fillingPorts = false;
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
    QLabel* PortDescriptionLabel = nullptr;
    QComboBox* ComboBoxBaudRate = nullptr;
    QPushButton* ButtonOK = nullptr;
    QTimer* m_devicePoll = nullptr;
};
