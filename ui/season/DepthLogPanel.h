#pragma once

#include "catalog/DepthLogRow.h"

#include <QStringList>
#include <QWidget>
#include <functional>
#include <vector>

class QLineEdit;
class QTableWidget;
class QTableWidgetItem;
class TCatalogDatabase;

// The depth log editor: one table row per core name, written to the
// catalogue as soon as a row holds a name and a top depth; CSV import and
// export, and the section-number name rule.
class TDepthLogPanel : public QWidget
{
    Q_OBJECT

public:
    enum TColumn
    {
        ColName,
        ColTop,
        ColDirection,
        ColLength,
        ColTrimTop,
        ColTrimBottom,
        ColNote,
        ColumnCount
    };

    // coreNames gives the season's core names for the name rule.
    TDepthLogPanel(std::function<QStringList()> coreNames, QWidget* parent = nullptr);

    // The catalogue to edit, or null while there is none; depths in metres or
    // feet. Shows its rows unless it is the one shown already.
    void SetDatabase(const TCatalogDatabase* database, bool metric);
    void Reload();

    // Plain actions the buttons run, for the window and its tests.
    void ImportCsv(const QString& path);
    void ExportCsv(const QString& path);
    void FillByRule();

    QTableWidget* Table() const { return m_table; }

signals:
    // A row was written or removed.
    void depthLogChanged();

private:
    void CellChanged(QTableWidgetItem* item);
    void AddRow();
    void RemoveRow();
    void ImportClicked();
    void ExportClicked();
    void ShowRows(const std::vector<TDepthLogRow>& rows);
    void Report(const QString& message);
    // Writes rows and shows the log again; false with a box when refused.
    bool Store(const std::function<void()>& write);

    std::function<QStringList()> m_coreNames;
    const TCatalogDatabase* m_database = nullptr;
    bool m_metric = true;
    bool m_showing = false;
    QTableWidget* m_table = nullptr;
    QLineEdit* m_rulePattern = nullptr;
    QLineEdit* m_ruleSection = nullptr;
    QLineEdit* m_ruleOffset = nullptr;
};
