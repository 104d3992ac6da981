#pragma once

#include "model/ECMCore.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <map>
#include <set>

// Every core of one download, keyed and ordered by recording time.
class TECMData
{
public:
    TECMData() = default;

    void Clear();
    // Adds the cores of a memory dump; unreadable cores are dropped silently
    // and a key already present keeps its first core. Never raises for any text.
    void LoadDump(const QStringList& lines);
    // Builds one core from its text (header lines are removed from `lines`).
    void AddCore(QStringList& lines);
    // Adds a core already read, unless its key is taken.
    void AddCore(TECMCore&& core);

    // Core names in key order; coreIndexMap maps each list position to its key.
    void FillCoreList(QStringList& lines, std::map<int32_t, int32_t>& coreIndexMap) const;
    // Raises EResNotFound ("<key> Not Found") when no core has that key.
    TECMCore GetCore(int32_t key) const;
    // Summary block and point rows of one core, numbers in the user's format.
    void GetSummary(int32_t key, QStringList& lines, bool metric) const;

    // Told of each CSV file as soon as it is written, so a caller knows what
    // an export left behind even when it stops at a failure.
    using TFileWritten = std::function<void(const TECMCore& core, const QString& path)>;

    // One new CSV file per core in key order; stops at the first failure with
    // its Exception, keeping the files already written.
    void ExportAll(const QString& folder, bool metric, const TFileWritten& written = {}) const;
    // As ExportAll for the cores whose key is in the set; other keys are ignored.
    void ExportSelected(const QString& folder, const std::set<int32_t>& selectedKeys, bool metric,
                        const TFileWritten& written = {}) const;

    size_t CoreCount() const { return m_cores.size(); }
    // The core itself, not a copy, or null; valid until the collection changes.
    const TECMCore* CoreAt(int32_t key) const;
    // Position of a core in key order (its line in the cores list), or -1.
    int IndexOf(int32_t key) const;
    // Changes whenever the cores change, and differs between collections: what
    // was drawn from one state is known to be out of date in another.
    uint64_t Generation() const { return m_generation; }

private:
    const TECMCore& FindCore(int32_t key) const;

    std::map<int32_t, TECMCore> m_cores;
    uint64_t m_generation = NextGeneration();

    static uint64_t NextGeneration();
};

// Cuts a dump into cores as its lines arrive: a line that starts with "**"
// ends the core before it. LoadDump reads a whole dump this way; a download
// can feed it line by line so that cores are read while the rest arrives.
class TECMDumpReader
{
public:
    explicit TECMDumpReader(TECMData& data) : m_data(data) {}

    // Returns true when the line began a new core.
    bool AddLine(const QString& line);
    // Reads the last core; the collection then holds what the whole dump gives.
    void Finish();

private:
    TECMData& m_data;
    TECMCoreReader m_core;
};
