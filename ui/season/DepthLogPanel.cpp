/*
 * Edits the catalogue's depth log in a table whose rows mirror the stored rows, each keyed by the
 * core name it was stored under. Each edited cell sends its whole row through CellChanged, which
 * checks the row, converts feet to metres and writes it at once; Import, Fill by Rule and Remove
 * go through Store in the same way. Store always reloads the table from the catalogue, so a
 * refused edit snaps back to what is stored. The m_showing flag keeps the table's own filling from
 * being taken as the operator's edits.
 */
#include "ui/season/DepthLogPanel.h"

#include "catalog/CatalogDatabase.h"
#include "catalog/DepthLogStore.h"
#include "catalog/DepthLogTransfer.h"
#include "platform/LocaleFormat.h"
#include "platform/NumberConvert.h"
#include "ui/dialogs/Dialogs.h"
#include "ui/season/SeasonCoresModel.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>

namespace {

const QString Title = QStringLiteral("Depth Log");

// Up to 12 significant digits with the user's separator: 10 m shown in feet, 32.80839895013…,
// becomes "32.8083989501".
QString Plain(double value)
{
    QString text = QString::number(value, 'g', 12);
    text.replace(u'.', UserDecimalSeparator());
    return text;
}

// A number the operator typed, with "." or the user's separator.
std::optional<double> Typed(const QString& text)
{
    double value = 0;
    const QString trimmed = text.trimmed();
    // The user's separator is tried first, so "1,5" reads as 1.5 where the comma is the separator,
    // and "1.5" is still accepted everywhere.
    if (TryStrToFloat(trimmed, UserDecimalSeparator(), value) ||
        TryStrToFloat(trimmed, u'.', value))
        return value;
    return std::nullopt;
}

} // namespace

// coreNames is only called when Fill by Rule runs, so the names it gives are always those of that
// moment.
TDepthLogPanel::TDepthLogPanel(std::function<QStringList()> coreNames, QWidget* parent)
    : QWidget(parent), m_coreNames(std::move(coreNames))
{
    m_table = new QTableWidget(0, ColumnCount, this);
    m_table->setObjectName(QStringLiteral("DepthLogTable"));
    m_table->verticalHeader()->hide();
    m_table->setWordWrap(false);
    // Rows are one text line high, with 6 pixels of padding, since word wrap is off.
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 6);
    m_table->horizontalHeader()->setStretchLastSection(true);
    connect(m_table, &QTableWidget::itemChanged, this, &TDepthLogPanel::CellChanged);

    auto* add = new QPushButton(QStringLiteral("&Add Row"), this);
    add->setObjectName(QStringLiteral("AddRowButton"));
    connect(add, &QPushButton::clicked, this, &TDepthLogPanel::AddRow);
    auto* remove = new QPushButton(QStringLiteral("&Remove Row"), this);
    remove->setObjectName(QStringLiteral("RemoveRowButton"));
    connect(remove, &QPushButton::clicked, this, &TDepthLogPanel::RemoveRow);
    auto* import = new QPushButton(QStringLiteral("&Import CSV\u2026"), this);
    import->setObjectName(QStringLiteral("ImportButton"));
    connect(import, &QPushButton::clicked, this, &TDepthLogPanel::ImportClicked);
    auto* exportButton = new QPushButton(QStringLiteral("&Export CSV\u2026"), this);
    exportButton->setObjectName(QStringLiteral("ExportButton"));
    connect(exportButton, &QPushButton::clicked, this, &TDepthLogPanel::ExportClicked);

    // By the row's own label, top depth = section number × section length + offset: with "*#", 1.5
    // and 2, a core named "A7" would start at 7 × 1.5 + 2 = 12.5 m.
    m_rulePattern = new QLineEdit(QStringLiteral("*#"), this);
    m_rulePattern->setObjectName(QStringLiteral("RulePattern"));
    m_rulePattern->setToolTip(
        QStringLiteral("The whole core name: # stands for the section number, * for any text"));
    m_ruleSection = new QLineEdit(Plain(1.0), this);
    m_ruleSection->setObjectName(QStringLiteral("RuleSection"));
    m_ruleOffset = new QLineEdit(Plain(0.0), this);
    m_ruleOffset->setObjectName(QStringLiteral("RuleOffset"));
    auto* fill = new QPushButton(QStringLiteral("&Fill by Rule"), this);
    fill->setObjectName(QStringLiteral("FillButton"));
    connect(fill, &QPushButton::clicked, this, &TDepthLogPanel::FillByRule);

    auto* buttons = new QHBoxLayout;
    for (QPushButton* button : {add, remove, import, exportButton})
        buttons->addWidget(button);
    buttons->addStretch(1);
    auto* rule = new QHBoxLayout;
    rule->addWidget(new QLabel(QStringLiteral("Name rule:"), this));
    rule->addWidget(m_rulePattern);
    rule->addWidget(new QLabel(QStringLiteral("top depth = number \u00d7"), this));
    rule->addWidget(m_ruleSection);
    rule->addWidget(new QLabel(QStringLiteral("+"), this));
    rule->addWidget(m_ruleOffset);
    rule->addWidget(fill);
    rule->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_table, 1);
    layout->addLayout(buttons);
    layout->addLayout(rule);
    // Starts disabled and empty until a catalogue is given; with a null database the early return
    // below never applies.
    SetDatabase(nullptr, true);
}

void TDepthLogPanel::SetDatabase(const TCatalogDatabase* database, bool metric)
{
    // Rows being typed stay while nothing they depend on changed.
    if (database == m_database && metric == m_metric && database != nullptr)
        return;
    m_database = database;
    m_metric = metric;
    const QString unit = metric ? QStringLiteral("m") : QStringLiteral("ft");
    m_table->setHorizontalHeaderLabels(
        {QStringLiteral("Core"), QStringLiteral("Top depth (%1)").arg(unit),
         QStringLiteral("Direction"), QStringLiteral("Length (%1)").arg(unit),
         QStringLiteral("Trim top (mm)"), QStringLiteral("Trim bottom (mm)"),
         QStringLiteral("Note")});
    m_ruleSection->setToolTip(QStringLiteral("Section length in metres"));
    m_ruleOffset->setToolTip(QStringLiteral("Offset in metres"));
    // Without a catalogue every action either returns early or is blocked by the disabled panel.
    setEnabled(database != nullptr);
    Reload();
}

void TDepthLogPanel::Reload()
{
    // A null catalogue shows no rows rather than keeping the old ones.
    ShowRows(m_database ? ReadDepthLog(*m_database) : std::vector<TDepthLogRow>{});
}

void TDepthLogPanel::ShowRows(const std::vector<TDepthLogRow>& rows)
{
    // setItem emits itemChanged for each cell; the flag makes CellChanged ignore those signals.
    m_showing = true;
    m_table->setRowCount(int(rows.size()));
    // Depths are stored in metres and shown in the display unit: 30.48 m shows as "100" in feet.
    const auto length = [this](double metres) {
        return Plain(m_metric ? metres : metres / MetresPerFoot);
    };
    for (int r = 0; r < int(rows.size()); ++r) {
        const TDepthLogRow& row = rows[size_t(r)];
        const QString texts[ColumnCount] = {
            row.CoreName,
            length(row.TopDepth),
            row.Direction == TWandDirection::Up ? QStringLiteral("up") : QStringLiteral("down"),
            row.Length ? length(*row.Length) : QString(),
            Plain(row.TrimTopMm),
            Plain(row.TrimBottomMm),
            row.Note};
        for (int c = 0; c < ColumnCount; ++c) {
            auto* item = new QTableWidgetItem(texts[c]);
            // The name the row is stored under, so a rename replaces it.
            if (c == ColName)
                item->setData(Qt::UserRole, row.CoreName);
            m_table->setItem(r, c, item);
        }
    }
    m_showing = false;
    m_table->resizeColumnsToContents();
}

// Any cell edit rereads the whole row from the table, so one changed cell rewrites every field of
// the stored row.
void TDepthLogPanel::CellChanged(QTableWidgetItem* item)
{
    if (m_showing || m_database == nullptr)
        return;
    const int r = item->row();
    const auto text = [&](int column) {
        const QTableWidgetItem* cell = m_table->item(r, column);
        return cell ? cell->text().trimmed() : QString();
    };
    // Empty for a row added but never stored, which PutDepthLogRow then receives as having no
    // previous name.
    const QTableWidgetItem* nameItem = m_table->item(r, ColName);
    const QString storedName = nameItem ? nameItem->data(Qt::UserRole).toString() : QString();
    TDepthLogRow row;
    row.CoreName = text(ColName);
    const std::optional<double> top = Typed(text(ColTop));
    // A new row is kept once it has a name and a top depth.
    if (row.CoreName.isEmpty() || !top) {
        // A stored row whose name or top was cleared is refused and shown again as stored; a new
        // row stays silent while it is still being typed.
        if (!storedName.isEmpty())
            Report(QStringLiteral("A row needs a core name and a top depth."));
        if (!storedName.isEmpty())
            Reload();
        return;
    }
    // Typed feet become metres here: 100 ft × 0.3048 = 30.48 m.
    const double scale = m_metric ? 1.0 : MetresPerFoot;
    // As a depth log file is read: a depth beyond any borehole is a slip.
    const QString unit = m_metric ? QStringLiteral("metres") : QStringLiteral("feet");
    // The limit is floored in the display unit, so the number in the message is never above the
    // real limit.
    const QString limit = QString::number(std::floor(kDeepestLoggedDepth / scale), 'f', 0);
    row.TopDepth = *top * scale;
    if (!IsLoggableDepth(row.TopDepth)) {
        Report(QStringLiteral("The top depth is a number of %1, at most %2.").arg(unit, limit));
        Reload();
        return;
    }
    // Case is ignored, and an empty cell counts as "down".
    const QString direction = text(ColDirection).toLower();
    if (!direction.isEmpty() && direction != QLatin1String("down") &&
        direction != QLatin1String("up")) {
        Report(QStringLiteral("The direction is \"down\" or \"up\"."));
        Reload();
        return;
    }
    row.Direction = direction == QLatin1String("up") ? TWandDirection::Up : TWandDirection::Down;
    // An empty length leaves Length unset rather than zero.
    if (!text(ColLength).isEmpty()) {
        const std::optional<double> length = Typed(text(ColLength));
        if (!length || *length <= 0 || !IsLoggableDepth(*length * scale)) {
            Report(QStringLiteral("The length is a positive number of %1, at most %2, or empty.")
                       .arg(unit, limit));
            Reload();
            return;
        }
        row.Length = *length * scale;
    }
    // Each trim stays in millimetres; an empty cell keeps the row's default.
    for (const auto& [column, target] :
         {std::pair{ColTrimTop, &row.TrimTopMm}, std::pair{ColTrimBottom, &row.TrimBottomMm}}) {
        if (text(column).isEmpty())
            continue;
        const std::optional<double> trim = Typed(text(column));
        // The trim is checked in metres against the same depth limit, e.g. 1500 mm as 1.5 m.
        if (!trim || *trim < 0 || !IsLoggableDepth(*trim / 1000)) {
            Report(QStringLiteral("A trim is a number of millimetres, 0 or more, at most %1.")
                       .arg(QString::number(kDeepestLoggedDepth * 1000, 'f', 0)));
            Reload();
            return;
        }
        *target = *trim;
    }
    row.Note = text(ColNote);
    // storedName lets a renamed row replace the row it was stored under.
    Store([&] { PutDepthLogRow(*m_database, row, storedName); });
}

// Only std::exception is caught; its text is shown as it stands.
bool TDepthLogPanel::Store(const std::function<void()>& write)
{
    bool stored = true;
    try {
        write();
    } catch (const std::exception& error) {
        Report(QString::fromUtf8(error.what()));
        stored = false;
    }
    // The reload comes after a failure too, so the table never keeps rows the catalogue refused.
    Reload();
    // Listeners hear of a change only when the write went through.
    if (stored)
        emit depthLogChanged();
    return stored;
}

void TDepthLogPanel::AddRow()
{
    // The blank cells are not a row to store; the flag stops them from reaching CellChanged.
    m_showing = true;
    const int r = m_table->rowCount();
    m_table->insertRow(r);
    for (int c = 0; c < ColumnCount; ++c)
        m_table->setItem(
            r, c, new QTableWidgetItem(c == ColDirection ? QStringLiteral("down") : QString()));
    m_showing = false;
    m_table->setCurrentCell(r, ColName);
    // The name cell is opened for typing, and nothing is stored until a top depth is typed as
    // well.
    m_table->editItem(m_table->item(r, ColName));
}

// With no current row nothing happens.
void TDepthLogPanel::RemoveRow()
{
    const int r = m_table->currentRow();
    if (r < 0 || m_database == nullptr)
        return;
    const QTableWidgetItem* nameItem = m_table->item(r, ColName);
    const QString stored = nameItem ? nameItem->data(Qt::UserRole).toString() : QString();
    // A row never stored exists only in the table, so it is dropped there with no write and no
    // signal.
    if (stored.isEmpty()) {
        m_table->removeRow(r);
        return;
    }
    Store([&] { RemoveDepthLogRow(*m_database, stored); });
}

// The CSV rows are merged with the rows already stored, and the result is written back; a read or
// merge that throws is reported by Store, and the log stays as it was.
void TDepthLogPanel::ImportCsv(const QString& path)
{
    if (m_database == nullptr)
        return;
    Store([&] {
        PutDepthLogRows(*m_database,
                        MergeDepthLogRows(ReadDepthLog(*m_database), ReadDepthLogCsvRows(path)));
    });
}

void TDepthLogPanel::ExportCsv(const QString& path)
{
    if (m_database == nullptr)
        return;
    // QSaveFile writes beside the target and replaces it only on commit, so a failed export leaves
    // an existing file as it was.
    QSaveFile file(path);
    const QByteArray text = DepthLogCsvRowsText(ReadDepthLog(*m_database));
    // A short write counts as a failure, like a failed open or commit.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        Report(QStringLiteral("Could not write \"%1\": %2").arg(path, file.errorString()));
}

// The rule is applied to the whole stored log in one read-apply-write pass inside Store.
void TDepthLogPanel::FillByRule()
{
    if (m_database == nullptr)
        return;
    TDepthNameRule rule;
    // The pattern is taken trimmed; the section length and offset must both parse, or nothing is
    // written.
    rule.pattern = m_rulePattern->text().trimmed();
    const std::optional<double> section = Typed(m_ruleSection->text());
    const std::optional<double> offset = Typed(m_ruleOffset->text());
    if (!section || !offset) {
        Report(QStringLiteral("The section length and the offset are numbers of metres."));
        return;
    }
    rule.sectionLength = *section;
    rule.offset = *offset;
    // A panel built without a name source fills from no names; duplicates are removed so that each
    // name is offered to the rule only once.
    QStringList names = m_coreNames ? m_coreNames() : QStringList();
    names.removeDuplicates();
    Store([&] {
        std::vector<TDepthLogRow> rows = ReadDepthLog(*m_database);
        ApplyDepthNameRule(rows, names, rule);
        PutDepthLogRows(*m_database, rows);
    });
}

// A cancelled dialog imports nothing.
void TDepthLogPanel::ImportClicked()
{
    const std::optional<QString> path =
        Dialogs().OpenFile(this, QStringLiteral("Import Depth Log"), QString(),
                           QStringLiteral("Depth logs (*.csv);;All files (*)"));
    if (path)
        ImportCsv(*path);
}

// Suggests "depth-log.csv"; a cancelled dialog writes nothing.
void TDepthLogPanel::ExportClicked()
{
    const std::optional<QString> path = Dialogs().PickSaveFile(
        this, QStringLiteral("Export Depth Log"), QStringLiteral("depth-log.csv"),
        {QStringLiteral("CSV file (*.csv)")});
    if (path)
        ExportCsv(*path);
}

// Every refusal in the panel ends here, as an error box titled "Depth Log".
void TDepthLogPanel::Report(const QString& message)
{
    Dialogs().Message(this, TBoxIcon::Error, Title, message);
}
