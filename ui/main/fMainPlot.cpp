// The main window's plot of the selected core, the quick look at each core,
// and saving or copying the plot.
#include "ui/main/fMain.h"

#include "platform/Exception.h"
#include "ui/main/CommandGuard.h"
#include "ui/dialogs/Dialogs.h"
#include "ui/widgets/ListBox.h"
#include "ui/widgets/PointsList.h"
#include "ui/plot/CorePlot.h"
#include "plot/PlotFile.h"
#include "plot/PlotGaps.h"
#include "ui/plot/PlotSizeDialog.h"

#include <QAction>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A core the quick look marks stands out in the cores list.
const QColor MarkedBackground(255, 226, 196);
// MarkedText colours both the text of a marked line in the cores list and the warning lines of the
// quick-look label, where its name() supplies the colour for the span's style.
const QColor MarkedText(150, 30, 0);
// These are offered as the save picker's filters. The format actually written is still taken from
// the final name's suffix by PlotFormatOf, so a name ending in anything else is refused.
const QString PlotFilters[] = {QStringLiteral("PNG image (*.png)"),
                               QStringLiteral("SVG drawing (*.svg)"),
                               QStringLiteral("PDF document (*.pdf)")};

// True when the settings ask for metric units; the plot, the marks, the quick look and the gap
// text all read the unit through this.
bool Metric(const TSettings& settings)
{
    return settings.DisplayUnit() == duMetric;
}

// A file name from the core's name and time, without characters that a file
// name cannot hold.
QString PictureName(const TECMCore& core)
{
    // The time loses its colons first. For example, a core "B/2" taken at "14:05" gives "B/2
    // 1405", and the loop below turns that into "B_2 1405".
    QString name = core.GetName() + u' ' + core.GetTimeText().remove(u':');
    for (QChar& c : name) {
        // Control characters below 32 and each of the nine listed characters become an underscore,
        // so the suggested name holds no path separator.
        if (c.unicode() < 32 || QStringView(u"\"*/:<>?\\|").contains(c))
            c = u'_';
    }
    // Trimming drops spaces left at either end, for example when the core's name is empty, before
    // the suffix is added.
    return name.trimmed() + QStringLiteral(".png");
}

} // namespace

// Builds the plot with the quick-look label and the save and copy buttons beneath it, then
// connects the cores list, the points list and the plot to one another. CoresListBox and
// PointsListBox must already exist, because both are dereferenced here.
QWidget* TFormECMMain::BuildPlotPanel(QWidget* parent)
{
    auto* panel = new QWidget(parent);
    panel->setObjectName(QStringLiteral("PlotPanel"));
    auto* stack = new QVBoxLayout(panel);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(3);
    CorePlot = new TCorePlot(panel);
    CorePlot->setObjectName(QStringLiteral("CorePlot"));
    // The plot keeps this address in its content, so m_ECMData must outlive CorePlot.
    CorePlot->SetData(&m_ECMData);
    CorePlot->SetMetric(Metric(m_Settings));
    stack->addWidget(CorePlot, 1);

    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    QuickLookLabel = new QLabel(panel);
    QuickLookLabel->setObjectName(QStringLiteral("QuickLookLabel"));
    QuickLookLabel->setWordWrap(true);
    QuickLookLabel->setTextFormat(Qt::RichText);
    QuickLookLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QuickLookLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // An ignored width lets a long summary wrap inside the row instead of widening the panel; the
    // minimum height keeps room for two lines.
    QuickLookLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QuickLookLabel->setMinimumHeight(2 * QuickLookLabel->fontMetrics().lineSpacing());
    row->addWidget(QuickLookLabel, 1);

    // Each action starts disabled; ShowQuickLook enables all three once the plot has a series to
    // show.
    auto action = [this](const char* name, const char* caption, void (TFormECMMain::*handler)()) {
        auto* created = new QAction(QString::fromLatin1(caption), this);
        created->setObjectName(QString::fromLatin1(name));
        created->setEnabled(false);
        connect(created, &QAction::triggered, this, handler);
        return created;
    };
    ActionSavePlot =
        action("ActionSavePlot", "Save &Plot...", &TFormECMMain::ActionSavePlotExecute);
    ActionSavePlot->setToolTip(QStringLiteral("Save the plot as shown, as PNG, SVG or PDF"));
    ActionSavePlotAtSize = action("ActionSavePlotAtSize", "Save Plot at S&ize...",
                                  &TFormECMMain::ActionSavePlotAtSizeExecute);
    ActionCopyPlot = action("ActionCopyPlot", "C&opy Plot", &TFormECMMain::ActionCopyPlotExecute);
    ActionCopyPlot->setToolTip(QStringLiteral("Copy the plot as shown to the clipboard"));

    auto* save = new QToolButton(panel);
    save->setObjectName(QStringLiteral("SavePlotButton"));
    save->setDefaultAction(ActionSavePlot);
    auto* saveMenu = new QMenu(save);
    saveMenu->addAction(ActionSavePlot);
    saveMenu->addAction(ActionSavePlotAtSize);
    save->setMenu(saveMenu);
    // With MenuButtonPopup, a click on the button saves at the shown size, and its arrow opens a
    // menu that also offers saving at a chosen size.
    save->setPopupMode(QToolButton::MenuButtonPopup);
    auto* copy = new QToolButton(panel);
    copy->setObjectName(QStringLiteral("CopyPlotButton"));
    copy->setDefaultAction(ActionCopyPlot);
    row->addWidget(save, 0, Qt::AlignTop);
    row->addWidget(copy, 0, Qt::AlignTop);
    stack->addLayout(row);

    // Whatever fills the cores list, the marks and the plot follow it.
    connect(CoresListBox, &QListWidget::itemChanged, this, &TFormECMMain::CoresListBoxItemChanged);
    // A plain insertion and a model reset both count as a refill, so either way the marks and
    // overlays are rebuilt.
    connect(CoresListBox->model(), &QAbstractItemModel::rowsInserted, this,
            &TFormECMMain::CoresListBoxFilled);
    connect(CoresListBox->model(), &QAbstractItemModel::modelReset, this,
            &TFormECMMain::CoresListBoxFilled);
    // These two connections let the points list's current row and the plot's ringed point follow
    // each other in both directions.
    connect(PointsListBox, &TPointsList::currentRowChanged, this,
            &TFormECMMain::PointsListBoxRowChanged);
    connect(CorePlot, &TCorePlot::PointPicked, this, &TFormECMMain::CorePlotPointPicked);
    return panel;
}

// Returns the keys of the ticked lines in list order. A ticked line with no entry in
// m_coreIndexMap is skipped, so the result can be shorter than the number of ticks.
std::vector<int32_t> TFormECMMain::TickedCoreKeys() const
{
    std::vector<int32_t> keys;
    for (int i = 0; i < CoresListBox->count(); ++i) {
        if (CoresListBox->item(i)->checkState() != Qt::Checked)
            continue;
        const auto found = m_coreIndexMap.find(i);
        if (found != m_coreIndexMap.end())
            keys.push_back(found->second);
    }
    return keys;
}

// SetPrimary runs first because it clears the zoom and the marked point. ShowQuickLook reads the
// plot's content, so it must come after the primary, unit and overlays are set.
void TFormECMMain::UpdatePlot()
{
    int32_t key = 0;
    // With no line selected the plot, like the points list, keeps its core.
    if (SelectedCoreKey(key))
        CorePlot->SetPrimary(key);
    CorePlot->SetMetric(Metric(m_Settings));
    CorePlot->SetOverlays(TickedCoreKeys());
    MarkCores();
    ShowQuickLook();
    // Painted now: the points list that follows may take a moment to fill.
    if (CorePlot->isVisible())
        CorePlot->repaint();
}

// Colours each line whose core has quick-look reasons and gives it those reasons as a tooltip.
// Lines with no core or no reasons have all three roles cleared, which returns them to the list's
// default look. Without the blocker, each setData would emit itemChanged and run
// CoresListBoxItemChanged once per line.
void TFormECMMain::MarkCores()
{
    // Marks are not ticks: the list's own signals stay quiet meanwhile.
    const QSignalBlocker quiet(CoresListBox);
    const bool metric = Metric(m_Settings);
    for (int i = 0; i < CoresListBox->count(); ++i) {
        QListWidgetItem* line = CoresListBox->item(i);
        const auto found = m_coreIndexMap.find(i);
        const TECMCore* core =
            found != m_coreIndexMap.end() ? m_ECMData.CoreAt(found->second) : nullptr;
        const QStringList reasons =
            core != nullptr ? QuickLookReasons(core->GetQuickLook(), metric) : QStringList();
        if (reasons.isEmpty()) {
            line->setData(Qt::BackgroundRole, QVariant());
            line->setData(Qt::ForegroundRole, QVariant());
            line->setData(Qt::ToolTipRole, QVariant());
        } else {
            line->setBackground(MarkedBackground);
            line->setForeground(MarkedText);
            // As rich text, so that a long reason wraps.
            QStringList escaped;
            for (const QString& reason : reasons)
                escaped.append(reason.toHtmlEscaped());
            // Each reason is escaped before joining, so a character such as "<" in a reason shows
            // as written and only the added tags act as markup.
            line->setToolTip(QStringLiteral("<p>") + escaped.join(QStringLiteral("<br>")) +
                             QStringLiteral("</p>"));
        }
    }
}

// Fills the quick-look label for the plotted core: the bold name and summary, one warning line per
// reason, then the gap list. Every part taken from the data is escaped.
void TFormECMMain::ShowQuickLook()
{
    const TPlotContent& content = CorePlot->Content();
    const TECMCore* core = content.Primary ? m_ECMData.CoreAt(*content.Primary)
                                           : static_cast<const TECMCore*>(nullptr);
    const bool plotted = !content.Series().empty();
    // These are set before the early return, so the actions follow the plot's series even when the
    // label is cleared.
    ActionSavePlot->setEnabled(plotted);
    ActionSavePlotAtSize->setEnabled(plotted);
    ActionCopyPlot->setEnabled(plotted);
    if (core == nullptr) {
        QuickLookLabel->clear();
        return;
    }
    const bool metric = Metric(m_Settings);
    QString text = QStringLiteral("<b>%1</b>: %2")
                       .arg(core->GetName().toHtmlEscaped(),
                            QuickLookSummary(core->GetQuickLook(), metric).toHtmlEscaped());
    for (const QString& reason : QuickLookReasons(core->GetQuickLook(), metric))
        text += QStringLiteral("<br><span style=\"color:%1\">\u26A0 %2</span>")
                    .arg(MarkedText.name(), reason.toHtmlEscaped());
    // Where the plot marks missing readings.
    const QString gaps =
        GapListText(CorePlot->Gaps(), metric ? QStringLiteral("m") : QStringLiteral("ft"),
                    UserDecimalSeparator());
    if (!gaps.isEmpty())
        text += QStringLiteral("<br>") + gaps.toHtmlEscaped();
    QuickLookLabel->setText(text);
}

// Runs on every item change, including changes that are not ticks. Nothing happens unless the set
// or order of ticked keys differs from the plot's overlays.
void TFormECMMain::CoresListBoxItemChanged(QListWidgetItem*)
{
    std::vector<int32_t> keys = TickedCoreKeys();
    if (keys == CorePlot->Content().Overlays)
        return;
    CorePlot->SetOverlays(std::move(keys));
    ShowQuickLook();
}

void TFormECMMain::CoresListBoxFilled()
{
    // New lines mean new cores: their marks, no ticks yet, and a quick look
    // at what the plotted key now holds.
    MarkCores();
    CorePlot->SetOverlays(TickedCoreKeys());
    ShowQuickLook();
}

// Returns the number of lines the points list shows above its first point. It returns -1 unless a
// core is plotted, the first selected line maps to that same key, and the list holds at least as
// many lines as the core has points. For example, 12 lines and 10 points give 2, so row 5 is point
// 3.
int TFormECMMain::PointsListHeaderLines() const
{
    const std::optional<int32_t> key = CorePlot->Content().Primary;
    const TECMCore* core = key ? m_ECMData.CoreAt(*key) : nullptr;
    if (core == nullptr || CoresListBox->selectedItems().isEmpty())
        return -1;
    const auto found =
        m_coreIndexMap.find(CoresListBox->row(CoresListBox->selectedItems().first()));
    if (found == m_coreIndexMap.end() || found->second != *key)
        return -1;
    const int header = PointsListBox->count() - int(core->GetPoints().size());
    return header >= 0 ? header : -1;
}

void TFormECMMain::PointsListBoxRowChanged(int row)
{
    const int header = PointsListHeaderLines();
    // A row inside the header, or any row while the header is unknown, clears the ring instead of
    // marking a wrong point.
    if (header < 0 || row < header)
        CorePlot->SetMarkedPoint(std::nullopt);
    else
        CorePlot->SetMarkedPoint(row - header);
}

// The key is not used; clicks pick only primary-core points, and PointsListHeaderLines checks the
// primary against the selected line.
void TFormECMMain::CorePlotPointPicked(int32_t, int index)
{
    const int header = PointsListHeaderLines();
    if (header < 0)
        return;
    const int row = header + index;
    // A point index past the end of the list leaves the current row unchanged.
    if (row >= PointsListBox->count())
        return;
    PointsListBox->setCurrentRow(row);
    PointsListBox->ScrollToRow(row, QAbstractItemView::PositionAtCenter);
}

// Both save actions and the copy act only when the TCommandGuard reports it was acquired;
// otherwise the request is dropped.
void TFormECMMain::ActionSavePlotExecute()
{
    TCommandGuard guard(this);
    if (guard.Acquired())
        SavePlotPicture(false);
}

void TFormECMMain::ActionSavePlotAtSizeExecute()
{
    TCommandGuard guard(this);
    if (guard.Acquired())
        SavePlotPicture(true);
}

// By default this saves at the widget's size and pixel ratio. A size chosen in the dialog is
// passed with ratio 1, so the screen's scaling does not change it.
void TFormECMMain::SavePlotPicture(bool chooseSize)
{
    QSize size = CorePlot->size();
    double ratio = CorePlot->devicePixelRatioF();
    if (chooseSize) {
        TPlotSizeDialog dialog(size, this);
        if (Dialogs().Exec(dialog) != QDialog::Accepted)
            return;
        size = dialog.ChosenSize();
        ratio = 1;
    }
    const TPlotContent& content = CorePlot->Content();
    const TECMCore* core = content.Primary ? m_ECMData.CoreAt(*content.Primary) : nullptr;
    const QString suggested =
        QDir(m_Settings.DataDir())
            .filePath(core != nullptr ? PictureName(*core) : QStringLiteral("plot.png"));
    const std::optional<QString> path =
        Dialogs().PickSaveFile(this, QStringLiteral("Save Plot"), suggested,
                               QStringList(std::begin(PlotFilters), std::end(PlotFilters)));
    if (!path)
        return;
    // Asked here, for the name as it will be written: the picker may have
    // added the suffix after its own check.
    const QFileInfo existing(*path);
    // isSymLink also catches a link whose target is missing, for which exists() is false. The
    // question defaults to No, so pressing Enter keeps the file.
    if ((existing.exists() || existing.isSymLink()) &&
        !Dialogs().Question(this, QStringLiteral("Save Plot"),
                            QStringLiteral("\"%1\" already exists. Replace it?").arg(*path),
                            TDefaultButton::No))
        return;
    // The format comes from the suffix of the final name, not from the filter picked in the
    // dialog.
    const std::optional<TPlotFormat> format = PlotFormatOf(*path);
    if (!format) {
        ReportError(QStringLiteral("Could not save the plot to \"%1\": the name does not end in "
                                   ".png, .svg or .pdf")
                        .arg(*path),
                    __LINE__);
        return;
    }
    try {
        // content refers into the plot, so the file holds what the plot shows now, within its
        // visible range, which keeps any zoom. A failure arrives as an Exception and is reported
        // instead of the progress line.
        SavePlot(content, CorePlot->VisibleRange(), *path, size, *format, ratio);
    } catch (const Exception& error) {
        ReportError(error.Message(), __LINE__);
        return;
    }
    AddProgress(QStringLiteral("Plot saved to ") + *path);
}

void TFormECMMain::ActionCopyPlotExecute()
{
    TCommandGuard guard(this);
    if (!guard.Acquired())
        return;
    // The copied image has the widget's size and pixel ratio, and it keeps the current zoom
    // because Picture draws the visible range.
    QGuiApplication::clipboard()->setImage(
        CorePlot->Picture(CorePlot->size(), CorePlot->devicePixelRatioF()));
    AddProgress(QStringLiteral("Plot copied to the clipboard"));
}
