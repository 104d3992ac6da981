/*
 * Shows a form with two spin boxes for a plot's width and height in pixels, and OK and Cancel
 * buttons wired to accept and reject; the caller reads ChosenSize once the dialog has returned.
 */
#include "ui/plot/PlotSizeDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>
#include <QSpinBox>

namespace {

QSpinBox* SideBox(const char* name, int value, QWidget* parent)
{
    auto* box = new QSpinBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    // The range is set before the value so a side such as 800 is not clamped to the spin box's
    // default upper limit of 99; a side outside 100 to 10000 is clamped, so 50 shows as 100.
    box->setRange(TPlotSizeDialog::MinimumSide, TPlotSizeDialog::MaximumSide);
    box->setSuffix(QStringLiteral(" px"));
    box->setValue(value);
    return box;
}

} // namespace

TPlotSizeDialog::TPlotSizeDialog(QSize initial, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("PlotSizeDialog"));
    setWindowTitle(QStringLiteral("Plot Size"));
    auto* form = new QFormLayout(this);
    EditPlotWidth = SideBox("EditPlotWidth", initial.width(), this);
    EditPlotHeight = SideBox("EditPlotHeight", initial.height(), this);
    form->addRow(QStringLiteral("&Width:"), EditPlotWidth);
    form->addRow(QStringLiteral("&Height:"), EditPlotHeight);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("ButtonOK"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("ButtonCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
}

// Reads the boxes as they stand, whether or not the dialog was accepted, so the caller checks the
// dialog's result first.
QSize TPlotSizeDialog::ChosenSize() const
{
    return {EditPlotWidth->value(), EditPlotHeight->value()};
}
