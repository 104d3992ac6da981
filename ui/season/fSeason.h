#pragma once

#include "catalog/CatalogBuilder.h"

#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>

class QComboBox;
class QFileSystemWatcher;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTableView;
class QTimer;
class TCatalogDatabase;
class TDepthLogPanel;
class TSeasonCoresFilter;
class TSeasonCoresModel;

// The season window: every core of every catalogued download, the depth log
// and the folders catalogued beside Downloads. It keeps the catalogue in line
// with the files from the moment it is made: at start, when a watched folder
// changes, when it is shown and now and then while it is open.
class TFormSeason : public QWidget
{
    Q_OBJECT

public:
    struct TLinks
    {
        // The Downloads folder the settings name now; empty when none is set.
        std::function<QString()> downloadsFolder;
        // Depths in metres, else in feet.
        std::function<bool()> metric;
        // Opens a download with one of its cores selected.
        std::function<void(const QString& path, int32_t key)> openCore;
    };

    TFormSeason(const QString& programDataFolder, TLinks links, QWidget* parent = nullptr);
    ~TFormSeason() override;

    // Starts a pass over the files, or one more after the running one.
    void UpdateCatalogue();
    // Shows and raises the window; tells once why the catalogue is not used.
    void ShowSeason();

    TCatalogBuilder& Builder() { return m_builder; }
    TSeasonCoresFilter* CoresFilter() const { return m_filter; }
    TDepthLogPanel* DepthLog() const { return m_depthLog; }
    // The core shown in the row of the filtered, sorted list.
    void OpenRow(int row);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    // Depths follow the settings' unit when the window is next activated.
    void changeEvent(QEvent* event) override;
    // Depths in metres unless the settings say feet.
    bool Metric() const;

private:
    QWidget* BuildCoresTab();
    QWidget* BuildFoldersTab();
    void BuildProgressLine();
    void BuilderProgress();
    void BuilderFinished();
    void ShowCatalogue();
    // Opens the window's own connection once; false when there is none.
    bool OpenDatabase();
    void ApplyFilter();
    void WatchFolders();
    void AddFolder();
    void RemoveFolder();
    void ShowProblem(const QString& problem);

    const QString m_catalogPath;
    TLinks m_links;
    TCatalogBuilder m_builder;
    std::unique_ptr<TCatalogDatabase> m_database;
    QString m_problem;
    bool m_problemTold = false;
    bool m_again = false;
    // The list shown is older than the catalogue.
    bool m_listStale = true;
    // The unit the list and the depth log were last shown in.
    bool m_metricShown = true;

    TSeasonCoresModel* m_model = nullptr;
    TSeasonCoresFilter* m_filter = nullptr;
    QTabWidget* m_tabs = nullptr;
    QTableView* m_coresView = nullptr;
    QLineEdit* m_nameFilter = nullptr;
    QComboBox* m_unitFilter = nullptr;
    QComboBox* m_markFilter = nullptr;
    QLineEdit* m_depthFrom = nullptr;
    QLineEdit* m_depthTo = nullptr;
    QLineEdit* m_recordedFrom = nullptr;
    QLineEdit* m_recordedTo = nullptr;
    QLabel* m_countLabel = nullptr;
    QWidget* m_progressLine = nullptr;
    QLabel* m_progressLabel = nullptr;
    QProgressBar* m_progressBar = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QLabel* m_problemLabel = nullptr;
    QListWidget* m_folderList = nullptr;
    TDepthLogPanel* m_depthLog = nullptr;
    QFileSystemWatcher* m_watcher = nullptr;
    QTimer* m_settle = nullptr;
    QTimer* m_poll = nullptr;
};
