/*
 * A window that builds the season's borehole record in the background and shows it as a plot, a
 * table of peaks and a list of overlaps, gaps and left-out cores, with saving of the plot and
 * export to CSV. Rebuild checks the step and starts the builder, whose progress and finished
 * signals arrive queued at BuildProgress and BuildFinished; on success the result goes to m_shown,
 * peaks are found with m_peakSettings into m_found, and ShowContent and ShowResult refresh the
 * plot, summary, table and list. Depths are kept in metres; m_metricShown is the unit on screen,
 * and FollowUnits converts the fields when the setting changes. m_stale asks for a build at the
 * next showing, m_again for one more build after a cancelled one.
 */
#include "ui/record/fRecord.h"

#include "model/ECMPoint.h"
#include "platform/Exception.h"
#include "plot/PlotFile.h"
#include "plot/RecordPlotFile.h"
#include "record/RecordCsv.h"
#include "session/WindowTexts.h"
#include "ui/dialogs/Dialogs.h"
#include "ui/main/fMain.h"
#include "ui/plot/RecordPlotView.h"

#include <QCheckBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>
#include <ctime>

namespace {

// Used both as the window title and as the title of message boxes.
const QString Title = QStringLiteral("Borehole Record");
// Offered to the save picker; SavePlotTo then takes the format from the name's ending, not from
// the chosen filter.
const QString PlotFilters[] = {QStringLiteral("PNG image (*.png)"),
                               QStringLiteral("SVG drawing (*.svg)"),
                               QStringLiteral("PDF document (*.pdf)")};

// Column order of the peak table; PeakColumnCount comes last so it equals the number of columns,
// which sizes both the table and the row of cells in ShowResult.
enum TPeakColumn
{
    PeakTop,
    PeakBottom,
    PeakMaxDepth,
    PeakMaxCurrent,
    PeakRatio,
    PeakCores,
    PeakColumnCount
};

} // namespace

TFormRecord::TFormRecord(const QString& catalogPath, TLinks links, QWidget* parent)
    : QWidget(parent, Qt::Window), m_links(std::move(links)), m_builder(catalogPath)
{
    setObjectName(QStringLiteral("FormRecord"));
    setWindowTitle(Title);

    auto* tools = new QHBoxLayout;
    m_stepUnit = new QLabel(this);
    m_step = new QLineEdit(this);
    m_step->setObjectName(QStringLiteral("RecordStep"));
    m_step->setMaximumWidth(100);
    m_raw = new QCheckBox(QStringLiteral("&Raw"), this);
    m_raw->setObjectName(QStringLiteral("RecordRaw"));
    m_raw->setToolTip(QStringLiteral("The points as measured in the plot; the peaks, the table "
                                     "and Export stay at the step"));
    m_rebuild = new QPushButton(QStringLiteral("&Build"), this);
    m_rebuild->setObjectName(QStringLiteral("RecordBuild"));
    m_savePlot = new QPushButton(QStringLiteral("Save &Plot\u2026"), this);
    m_savePlot->setObjectName(QStringLiteral("RecordSavePlot"));
    m_export = new QPushButton(QStringLiteral("&Export\u2026"), this);
    m_export->setObjectName(QStringLiteral("RecordExport"));
    m_export->setToolTip(QStringLiteral("The record and its peaks as CSV files"));
    tools->addWidget(m_stepUnit);
    tools->addWidget(m_step);
    tools->addWidget(m_raw);
    tools->addWidget(m_rebuild);
    tools->addStretch(1);
    tools->addWidget(m_savePlot);
    tools->addWidget(m_export);

    m_progressLine = new QWidget(this);
    auto* progress = new QHBoxLayout(m_progressLine);
    progress->setContentsMargins(0, 0, 0, 0);
    m_progressLabel = new QLabel(m_progressLine);
    m_progressBar = new QProgressBar(m_progressLine);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), m_progressLine);
    cancel->setObjectName(QStringLiteral("RecordCancel"));
    progress->addWidget(m_progressLabel);
    progress->addWidget(m_progressBar, 1);
    progress->addWidget(cancel);
    // Hidden until a build starts and again when it ends.
    m_progressLine->hide();

    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("RecordSummary"));
    m_summary->setWordWrap(true);

    m_plot = new TRecordPlotView(this);
    m_plot->setObjectName(QStringLiteral("RecordPlot"));

    m_peaks = new QTableWidget(0, PeakColumnCount, this);
    m_peaks->setObjectName(QStringLiteral("RecordPeaks"));
    m_peaks->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_peaks->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_peaks->verticalHeader()->hide();
    m_peaks->horizontalHeader()->setStretchLastSection(true);
    // Depths and currents whole, headers included; the cores take the rest.
    m_peaks->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_peaks->horizontalHeader()->setSectionResizeMode(PeakCores, QHeaderView::Stretch);
    m_coverage = new QListWidget(this);
    m_coverage->setObjectName(QStringLiteral("RecordCoverage"));
    auto* tabs = new QTabWidget(this);
    auto* peaksPage = new QWidget(this);
    auto* peaksLayout = new QHBoxLayout(peaksPage);
    peaksLayout->setContentsMargins(0, 0, 0, 0);
    peaksLayout->addWidget(m_peaks, 1);
    peaksLayout->addWidget(MakePeakForm());
    tabs->addTab(peaksPage, QStringLiteral("Pea&ks"));
    tabs->addTab(m_coverage, QStringLiteral("&Overlaps and gaps"));

    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->addWidget(m_plot);
    splitter->addWidget(tabs);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(tools);
    layout->addWidget(m_progressLine);
    layout->addWidget(m_summary);
    layout->addWidget(splitter, 1);
    resize(1000, 700);

    // The unit must be known before ShowStep and ShowPeakSettings, which both format depths in it.
    m_metricShown = Metric();
    m_stepUnit->setText(m_metricShown ? QStringLiteral("&Step (m):")
                                      : QStringLiteral("&Step (ft):"));
    m_stepUnit->setBuddy(m_step);
    // ShowStep keeps the text and its exact metres, so an untouched step field gives back the
    // exact value.
    ShowStep(kDefaultRecordStep);
    ShowPeakSettings();
    m_plot->SetMetric(m_metricShown);

    // The builder's signals come from its worker.
    connect(&m_builder, &TRecordBuilder::progressChanged, this, &TFormRecord::BuildProgress,
            Qt::QueuedConnection);
    connect(&m_builder, &TRecordBuilder::finished, this, &TFormRecord::BuildFinished,
            Qt::QueuedConnection);
    connect(cancel, &QPushButton::clicked, this, &TFormRecord::CancelBuild);
    connect(m_rebuild, &QPushButton::clicked, this, &TFormRecord::Rebuild);
    connect(m_step, &QLineEdit::returnPressed, this, &TFormRecord::Rebuild);
    // The raw points come from the builder, which takes the raw flag at Start, so toggling needs a
    // new build rather than a repaint.
    connect(m_raw, &QCheckBox::toggled, this, &TFormRecord::Rebuild);
    connect(m_savePlot, &QPushButton::clicked, this, &TFormRecord::SavePlotClicked);
    connect(m_export, &QPushButton::clicked, this, &TFormRecord::ExportClicked);
    connect(m_plot, &TRecordPlotView::CorePicked, this, &TFormRecord::OpenPlaced);
    connect(m_peaks, &QTableWidget::cellDoubleClicked, this,
            [this](int row, int) { PeakActivated(row); });
    // With no record yet this shows the introductory summary and leaves Save Plot and Export
    // disabled.
    ShowResult();
}

TFormRecord::~TFormRecord() = default;

// The fields are made here; the width and window ranges depend on the unit and are set in
// ShowPeakSettings, while the factor's 0 to 100 range holds in either unit.
QWidget* TFormRecord::MakePeakForm()
{
    auto* form = new QWidget(this);
    auto* layout = new QFormLayout(form);
    const auto field = [form](const QString& name, int decimals, const QString& tip) {
        auto* box = new QDoubleSpinBox(form);
        box->setObjectName(name);
        box->setDecimals(decimals);
        // Applied when a value is complete, not at every key.
        box->setKeyboardTracking(false);
        box->setToolTip(tip);
        return box;
    };
    m_factor = field(QStringLiteral("RecordPeakFactor"), 1,
                     QStringLiteral("A step is in a peak above background + k \u00D7 spread"));
    m_factor->setRange(0, 100);
    m_factor->setSingleStep(0.5);
    m_minWidth = field(QStringLiteral("RecordPeakWidth"), 3,
                       QStringLiteral("Narrower runs above the threshold are not listed"));
    m_window = field(QStringLiteral("RecordPeakWindow"), 2,
                     QStringLiteral("The depth the running median and deviation look at"));
    layout->addRow(QStringLiteral("&k:"), m_factor);
    layout->addRow(QStringLiteral("Minimum &width:"), m_minWidth);
    layout->addRow(QStringLiteral("Background &window:"), m_window);
    // Any field's change goes through PeakSettingsEdited; ShowPeakSettings blocks these signals
    // while it writes the fields.
    for (QDoubleSpinBox* box : {m_factor, m_minWidth, m_window})
        connect(box, &QDoubleSpinBox::valueChanged, this, &TFormRecord::PeakSettingsEdited);
    return form;
}

void TFormRecord::ShowPeakSettings()
{
    const double scale = m_metricShown ? 1.0 : kFeetPerMetre;
    const QString suffix = m_metricShown ? QStringLiteral(" m") : QStringLiteral(" ft");
    // Without the blockers every value, suffix and range set below could call PeakSettingsEdited
    // and find the peaks again with half-converted values.
    const QSignalBlocker factorBlock(m_factor);
    const QSignalBlocker widthBlock(m_minWidth);
    const QSignalBlocker windowBlock(m_window);
    m_factor->setValue(m_peakSettings.Factor);
    // Suffix and range come before the value, so a value in the new unit is not clamped to the old
    // unit's range.
    m_minWidth->setSuffix(suffix);
    m_minWidth->setRange(0, 10 * scale);
    m_minWidth->setSingleStep(0.01 * scale);
    m_minWidth->setValue(m_peakSettings.MinWidth * scale);
    // Wider windows would keep the window's thread busy for seconds on a long record.
    m_window->setSuffix(suffix);
    // In feet the window runs from about 0.164 to 32.81 ft.
    m_window->setRange(0.05 * scale, 10 * scale);
    m_window->setSingleStep(0.1 * scale);
    m_window->setValue(m_peakSettings.Window * scale);
}

// Reads the three fields back into metres and finds the peaks again only if something actually
// changed.
void TFormRecord::PeakSettingsEdited()
{
    const double scale = m_metricShown ? 1.0 : kFeetPerMetre;
    // A field left as shown keeps its exact value, which its rounded text in
    // feet would not give back.
    const auto take = [scale](const QDoubleSpinBox* box, double& metres) {
        // For example a window of 0.3 m shows as 0.98 ft with two decimals; left as it is, it
        // stays 0.3 m rather than becoming 0.98 / 3.28084 = 0.2987 m.
        const double shown = QString::number(metres * scale, 'f', box->decimals()).toDouble();
        if (box->value() != shown)
            metres = box->value() / scale;
    };
    TPeakSettings settings = m_peakSettings;
    settings.Factor = m_factor->value();
    take(m_minWidth, settings.MinWidth);
    take(m_window, settings.Window);
    // A field that emitted without changing the value in metres, e.g. by being retyped to the same
    // text, triggers no search.
    if (settings == m_peakSettings)
        return;
    m_peakSettings = settings;
    FindPeaks();
}

void TFormRecord::FindPeaks()
{
    // Nothing to search until a build has succeeded.
    if (m_shown == nullptr)
        return;
    try {
        m_found = FindSeasonPeaks(*m_shown, m_peakSettings);
    } catch (const Exception& error) {
        // On failure the peaks are cleared but the plot and table are still refreshed, so no peaks
        // from the earlier settings stay on screen.
        m_found = {};
        Report(error.Message());
    }
    ShowContent(true);
    ShowResult();
}

void TFormRecord::ShowContent(bool keepZoom)
{
    if (m_shown == nullptr)
        return;
    // The plot keeps pointers into m_shown and m_found, so after either is replaced ShowContent is
    // called again; raw mode pairs the raw points with the raw peaks, else the stepped record with
    // its peaks.
    m_plot->SetContent(m_shown->Raw ? TRecordPlotContent{&*m_shown->Raw, &m_found.RawPeaks}
                                    : TRecordPlotContent{&m_shown->Record, &m_found.Peaks},
                       keepZoom);
}

bool TFormRecord::Metric() const
{
    // Without a metric link the window works in metres.
    return !m_links.metric || m_links.metric();
}

QString TFormRecord::DepthText(double metres) const
{
    const double value = m_metricShown ? metres : metres * kFeetPerMetre;
    // Four decimals, then trailing zeros and a bare point are cut: 0.05 m gives 0.05, 2 m gives 2,
    // and 0.05 m in feet gives 0.164.
    QString text = QString::number(value, 'f', 4);
    while (text.contains(u'.') && (text.endsWith(u'0') || text.endsWith(u'.')))
        text.chop(1);
    return text;
}

void TFormRecord::ShowStep(double metres)
{
    // The text and its exact metres are kept as a pair for StepMetres.
    m_stepText = DepthText(metres);
    m_stepMetres = metres;
    m_step->setText(m_stepText);
}

std::optional<double> TFormRecord::StepMetres() const
{
    // While the text is as ShowStep wrote it, the exact metres are returned, which the rounded
    // text in feet would not give back.
    if (m_step->text() == m_stepText)
        return m_stepMetres;
    bool ok = false;
    // A comma is taken as the decimal point, so 0,02 reads as 0.02.
    const double value = m_step->text().trimmed().replace(u',', u'.').toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    const double metres = m_metricShown ? value : value / kFeetPerMetre;
    // The check is made in metres whichever unit was typed; outside the finest to coarsest step
    // there is no value.
    if (!(metres >= kFinestRecordStep && metres <= kCoarsestRecordStep))
        return std::nullopt;
    return metres;
}

QString TFormRecord::Summary() const
{
    return m_summary->text();
}

bool TFormRecord::Building() const
{
    // A build cancelled so that another can follow still counts as building until that one starts.
    return m_builder.Running() || m_again;
}

void TFormRecord::ShowRecord()
{
    // Built again on showing: the files may have changed behind the catalogue.
    m_stale = true;
    // Showing a hidden window goes through showEvent, which builds because the record is now
    // stale.
    if (isVisible())
        Rebuild();
    else
        show();
    raise();
    activateWindow();
}

void TFormRecord::SourcesChanged()
{
    // A hidden window is only marked and builds when it is next shown.
    m_stale = true;
    if (isVisible())
        Rebuild();
}

void TFormRecord::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The unit is settled first, so Rebuild reads the step in the unit on screen.
    FollowUnits();
    if (m_stale)
        Rebuild();
}

void TFormRecord::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The unit setting can change while this window is open, so it is checked whenever the window
    // gains or loses activation.
    if (event->type() == QEvent::ActivationChange)
        FollowUnits();
}

void TFormRecord::FollowUnits()
{
    // The settings may have turned to the other unit since it was last shown.
    if (Metric() != m_metricShown) {
        // Read before the unit changes, since the text is still in the old unit; a step that does
        // not parse is left as typed.
        const std::optional<double> step = StepMetres();
        m_metricShown = Metric();
        m_stepUnit->setText(m_metricShown ? QStringLiteral("&Step (m):")
                                          : QStringLiteral("&Step (ft):"));
        if (step)
            ShowStep(*step);
        ShowPeakSettings();
        m_plot->SetMetric(m_metricShown);
        ShowResult();
    }
}

void TFormRecord::Rebuild()
{
    const std::optional<double> step = StepMetres();
    // An invalid step leaves everything else as it was, including m_stale.
    if (!step) {
        Report(QStringLiteral("The step must be a number from %1 to %2 m.")
                   .arg(kFinestRecordStep)
                   .arg(kCoarsestRecordStep));
        return;
    }
    m_stale = false;
    if (m_builder.Running()) {
        // The build under way reads what may have changed: one more follows it.
        m_again = true;
        // BuildFinished sees m_again once the cancelled build ends and starts the new one.
        m_builder.Cancel();
        return;
    }
    m_again = false;
    m_builder.Start(*step, m_raw->isChecked());
    m_progressLabel->setText(QStringLiteral("Building the record\u2026"));
    // A range of 0 to 0 shows a busy bar until the first progress report sets a real range.
    m_progressBar->setRange(0, 0);
    m_progressLine->show();
}

void TFormRecord::CancelBuild()
{
    // Cleared so the cancelled build is not followed by another.
    m_again = false;
    m_builder.Cancel();
}

void TFormRecord::BuildProgress()
{
    const auto [done, total] = m_builder.Progress();
    m_progressLabel->setText(
        QStringLiteral("Reading download %1 of %2\u2026").arg(done).arg(total));
    // The maximum is at least 1 so a total of 0 gives an empty bar rather than the busy one.
    m_progressBar->setRange(0, std::max(total, 1));
    m_progressBar->setValue(done);
}

void TFormRecord::BuildFinished()
{
    // Signals are queued and can arrive after a new build has started, in which case this one is
    // ignored.
    if (m_builder.Running())
        return;
    if (m_again) {
        m_again = false;
        Rebuild();
        return;
    }
    m_progressLine->hide();
    switch (m_builder.State()) {
    case TRecordBuilder::TState::Done: {
        // The first record is shown whole; later ones keep the zoom.
        const bool first = m_shown == nullptr;
        m_shown = m_builder.Result();
        try {
            m_found = FindSeasonPeaks(*m_shown, m_peakSettings);
        } catch (const Exception& error) {
            m_found = {};
            Report(error.Message());
        }
        ShowContent(!first);
        ShowResult();
        emit recordShown();
        break;
    }
    case TRecordBuilder::TState::Cancelled:
        // After a cancel or a failure the earlier record stays on screen, and the next showing
        // builds again.
        m_stale = true;
        break;
    default:
        m_stale = true;
        Report(QStringLiteral("The record could not be built: %1").arg(m_builder.Problem()));
        break;
    }
}

// Rebuilds the summary, the peak table and the coverage list from scratch from m_shown and
// m_found, with headers relabelled for the unit shown.
void TFormRecord::ShowResult()
{
    const TSeasonRecord* season = m_shown.get();
    // Save Plot and Export need at least one step.
    const bool any = season != nullptr && season->Record.StepCount() > 0;
    m_savePlot->setEnabled(any);
    m_export->setEnabled(any);
    m_peaks->clearContents();
    m_peaks->setRowCount(0);
    m_coverage->clear();
    const QString unit = m_metricShown ? QStringLiteral("m") : QStringLiteral("ft");
    m_peaks->setHorizontalHeaderLabels(
        {QStringLiteral("Top (%1)").arg(unit), QStringLiteral("Bottom (%1)").arg(unit),
         QStringLiteral("Depth of max (%1)").arg(unit), QStringLiteral("Max current (\u00B5A)"),
         QStringLiteral("Ratio"), QStringLiteral("Cores")});
    if (season == nullptr) {
        m_summary->setText(QStringLiteral("The record is built from the season's downloads and "
                                          "the depth log."));
        return;
    }
    const TBoreholeRecord& record = season->Record;
    if (record.StepCount() == 0)
        m_summary->setText(QStringLiteral("No core of the season's %1 downloads has a depth in "
                                          "the depth log.")
                               .arg(season->Downloads.size()));
    else
        m_summary->setText(
            QStringLiteral("%1 cores from %2 to %3 %4 out of %5 downloads: %6 peaks, %7 overlaps, "
                           "%8 uncovered stretches.")
                .arg(record.Placed.size())
                .arg(DepthText(record.StepTop(0)), DepthText(record.StepTop(record.StepCount())),
                     unit)
                .arg(season->Downloads.size())
                .arg(m_found.Peaks.Peaks.size())
                .arg(record.Overlaps.size())
                .arg(record.Uncovered.size()));

    const auto coreName = [&record](size_t placed) { return record.Placed[placed].Entry.CoreName; };
    m_peaks->setRowCount(int(m_found.Peaks.Peaks.size()));
    for (int row = 0; row < m_peaks->rowCount(); ++row) {
        const TRecordPeak& peak = m_found.Peaks.Peaks[size_t(row)];
        QStringList cores;
        // A peak's cores are indices into the record's placed cores.
        for (int32_t placed : peak.Cores)
            cores.append(coreName(size_t(placed)));
        const QString cells[PeakColumnCount] = {
            DepthText(peak.Top),
            DepthText(peak.Bottom),
            DepthText(peak.MaxDepth),
            QString::number(peak.MaxCurrent, 'f', 3),
            std::isnan(peak.Ratio) ? QString() : QString::number(peak.Ratio, 'f', 2),
            cores.join(QStringLiteral(", "))};
        for (int column = 0; column < PeakColumnCount; ++column)
            m_peaks->setItem(row, column, new QTableWidgetItem(cells[column]));
    }
    // A core measured twice has one name: each is told by when it was recorded.
    const auto measuredCore = [&record, season](size_t placed) {
        const TRecordMeasurement& core = season->Measurements[record.Placed[placed].Measurement];
        return QStringLiteral("%1 (recorded %2)")
            .arg(core.CoreName, RecordedTimeText(core.Id.CoreKey));
    };
    for (const TRecordOverlap& overlap : record.Overlaps) {
        if (overlap.Cores.empty())
            continue;
        QStringList notUsed;
        // The first core of an overlap is the one the record used; the rest, from index 1, are
        // listed as not used.
        for (size_t index = 1; index < overlap.Cores.size(); ++index)
            notUsed.append(measuredCore(overlap.Cores[index]));
        m_coverage->addItem(QStringLiteral("Overlap %1 to %2 %3: %4 is used, not %5")
                                .arg(DepthText(overlap.Span.Top), DepthText(overlap.Span.Bottom),
                                     unit, measuredCore(overlap.Cores.front()),
                                     notUsed.join(QStringLiteral(", "))));
    }
    for (const TDepthSpan& span : record.Uncovered)
        m_coverage->addItem(QStringLiteral("Uncovered %1 to %2 %3")
                                .arg(DepthText(span.Top), DepthText(span.Bottom), unit));
    for (size_t index : record.Unplaced) {
        const TRecordMeasurement& core = season->Measurements[index];
        m_coverage->addItem(QStringLiteral("Core \"%1\" of \"%2\" has no depth in the depth log")
                                .arg(core.CoreName, core.Id.Download));
    }
    for (const QString& skipped : season->Skipped)
        m_coverage->addItem(QStringLiteral("Left out: ") + skipped);
}

void TFormRecord::OpenPlaced(int placed)
{
    // The index is checked against the record shown now, and nothing happens without an openCore
    // link.
    if (m_shown == nullptr || placed < 0 || size_t(placed) >= m_shown->Record.Placed.size() ||
        !m_links.openCore)
        return;
    const TMeasurementId& id =
        m_shown->Measurements[m_shown->Record.Placed[size_t(placed)].Measurement].Id;
    m_links.openCore(id.Download, id.CoreKey);
}

void TFormRecord::PeakActivated(int row)
{
    if (m_shown == nullptr || row < 0 || size_t(row) >= m_found.Peaks.Peaks.size())
        return;
    const TRecordPeak& peak = m_found.Peaks.Peaks[size_t(row)];
    // The peak with a metre of record around it.
    TPlotRange range = m_plot->VisibleRange();
    range.XMin = peak.MaxDepth - 0.5;
    range.XMax = peak.MaxDepth + 0.5;
    m_plot->SetZoom(range);
}

bool TFormRecord::SavePlotTo(const QString& path)
{
    const std::optional<TPlotFormat> format = PlotFormatOf(path);
    if (!format) {
        Report(QStringLiteral("Could not save the plot to \"%1\": the name does not end in "
                              ".png, .svg or .pdf")
                   .arg(path));
        return false;
    }
    try {
        // The file gets the plot's current size, pixel ratio and visible range, so it matches what
        // is on screen.
        SaveRecordPlot(m_plot->Content(), m_plot->VisibleRange(), path, m_plot->size(), *format,
                       m_plot->devicePixelRatioF());
    } catch (const Exception& error) {
        Report(error.Message());
        return false;
    }
    return true;
}

// Returns the record file's path, then the peaks file's path, or nothing when there is no record
// or writing fails; ExportClicked relies on that order.
QStringList TFormRecord::ExportTo(const QString& folder)
{
    if (m_shown == nullptr)
        return {};
    // The window's own version: the application object carries none.
    const TRecordExport what{&m_shown->Measurements, &m_shown->Record, &m_found.Peaks,
                             QStringLiteral("ecm ") + TFormECMMain::Version.mid(1),
                             m_shown->Repeated};
    try {
        const TRecordFiles files = WriteRecordFiles(folder, what, std::time(nullptr));
        return {files.Record, files.Peaks};
    } catch (const Exception& error) {
        Report(error.Message());
        return {};
    }
}

void TFormRecord::SavePlotClicked()
{
    const QString folder = m_links.dataFolder ? m_links.dataFolder() : QString();
    // The default name is record.png in the data folder, or in the current folder when there is no
    // data-folder link.
    const std::optional<QString> path = Dialogs().PickSaveFile(
        this, QStringLiteral("Save Plot"), QDir(folder).filePath(QStringLiteral("record.png")),
        QStringList(std::begin(PlotFilters), std::end(PlotFilters)));
    if (!path)
        return;
    // Asked for the name as it will be written: the picker may have added the suffix.
    const QFileInfo existing(*path);
    // A dangling symbolic link does not exist by itself but is still a name that would be
    // replaced, so it is asked about too.
    if ((existing.exists() || existing.isSymLink()) &&
        !Dialogs().Question(this, QStringLiteral("Save Plot"),
                            QStringLiteral("\"%1\" already exists. Replace it?").arg(*path),
                            TDefaultButton::No))
        return;
    SavePlotTo(*path);
}

void TFormRecord::ExportClicked()
{
    const std::optional<QString> folder = Dialogs().PickFolder(this);
    if (!folder)
        return;
    const QStringList written = ExportTo(*folder);
    // Nothing is shown when ExportTo failed, since Report has already shown the error.
    if (!written.isEmpty())
        Dialogs().Message(this, TBoxIcon::Information, Title,
                          QStringLiteral("The record was saved to \"%1\" and its peaks to \"%2\".")
                              .arg(written.at(0), written.at(1)));
}

void TFormRecord::Report(const QString& message)
{
    // Every failure in this window is shown as an error box under the window's title.
    Dialogs().Message(this, TBoxIcon::Error, Title, message);
}
