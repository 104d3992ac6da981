#pragma once

#include "catalog/SeasonRecord.h"

#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTableWidget;
class TRecordPlotView;

// The borehole record window: the season's record built on a worker from
// the catalogue's downloads and its depth log, its plot with the peaks, the
// peaks in a table, the overlaps and uncovered depths, Save Plot and Export.
class TFormRecord : public QWidget
{
    Q_OBJECT

public:
    struct TLinks
    {
        // Depths in metres, else in feet.
        std::function<bool()> metric;
        // Opens a download with one of its cores selected.
        std::function<void(const QString& path, int32_t key)> openCore;
        // The folder Save Plot and Export start in.
        std::function<QString()> dataFolder;
    };

    TFormRecord(const QString& catalogPath, TLinks links, QWidget* parent = nullptr);
    ~TFormRecord() override;

    // Shows and raises the window and builds the record again.
    void ShowRecord();
    // Builds again, now when shown, else when next shown: the depth log or
    // the downloads changed.
    void SourcesChanged();
    void Rebuild();
    void CancelBuild();

    // The step asked for, in metres; empty when the field does not hold one.
    std::optional<double> StepMetres() const;
    bool Building() const;
    // The record shown, or null before the first build ended.
    const TSeasonRecord* Shown() const { return m_shown.get(); }
    // The peaks shown, found in the record shown with the settings of the form.
    const TSeasonPeaks& Peaks() const { return m_found; }
    const TPeakSettings& PeakSettings() const { return m_peakSettings; }
    TRecordPlotView* Plot() const { return m_plot; }
    QTableWidget* PeaksTable() const { return m_peaks; }
    QListWidget* CoverageList() const { return m_coverage; }
    QLineEdit* StepField() const { return m_step; }
    QCheckBox* RawBox() const { return m_raw; }
    QString Summary() const;
    QDoubleSpinBox* FactorField() const { return m_factor; }
    // In the display unit, as the depths.
    QDoubleSpinBox* MinWidthField() const { return m_minWidth; }
    QDoubleSpinBox* WindowField() const { return m_window; }

    // Opens placed core `placed` of the record shown in the main window.
    void OpenPlaced(int placed);
    // The plot as shown into `path` (format by its suffix); false with a box
    // when it cannot. Never asks: the buttons ask before a file is replaced.
    bool SavePlotTo(const QString& path);
    // The record's and peaks' CSV files into `folder`, never replacing a
    // file; the paths written, empty with a box when it cannot.
    QStringList ExportTo(const QString& folder);

signals:
    // A build ended and its record is shown.
    void recordShown();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void BuildProgress();
    void BuildFinished();
    void ShowResult();
    void SavePlotClicked();
    void ExportClicked();
    void PeakActivated(int row);
    QWidget* MakePeakForm();
    void ShowPeakSettings();
    void PeakSettingsEdited();
    void FindPeaks();
    void ShowContent(bool keepZoom);
    QString DepthText(double metres) const;
    void ShowStep(double metres);
    void FollowUnits();
    bool Metric() const;
    void Report(const QString& message);

    TLinks m_links;
    TRecordBuilder m_builder;
    std::shared_ptr<const TSeasonRecord> m_shown;
    bool m_stale = true;
    bool m_again = false;
    bool m_metricShown = true;
    // The step as last written into the field, so that its rounded text
    // in feet still means exactly that step.
    QString m_stepText;
    double m_stepMetres = kDefaultRecordStep;
    TPeakSettings m_peakSettings;
    TSeasonPeaks m_found;

    TRecordPlotView* m_plot = nullptr;
    QLineEdit* m_step = nullptr;
    QLabel* m_stepUnit = nullptr;
    QCheckBox* m_raw = nullptr;
    QPushButton* m_rebuild = nullptr;
    QPushButton* m_savePlot = nullptr;
    QPushButton* m_export = nullptr;
    QWidget* m_progressLine = nullptr;
    QLabel* m_progressLabel = nullptr;
    QProgressBar* m_progressBar = nullptr;
    QLabel* m_summary = nullptr;
    QTableWidget* m_peaks = nullptr;
    QDoubleSpinBox* m_factor = nullptr;
    QDoubleSpinBox* m_minWidth = nullptr;
    QDoubleSpinBox* m_window = nullptr;
    QListWidget* m_coverage = nullptr;
};
