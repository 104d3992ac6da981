/*
 * Exercises the depth log store on a fresh catalogue for each test. Rows come back exactly as they
 * were put, ordered by top depth. Putting a name again replaces its row, and passing an old name
 * renames it. Rows with a blank name or a non-finite number are refused without changing the log,
 * and names are stored as given, whatever characters they hold.
 */
#include "catalog/DepthLogStore.h"
#include "CatalogTestSupport.h"
#include "catalog/CatalogDatabase.h"

#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

using Dir = TWandDirection;

class DepthLogStoreTest : public ::testing::Test
{
protected:
    QTemporaryDir m_dir;
    // Declared after m_dir, so the temporary folder exists before the catalogue opens in it and is
    // removed only after the catalogue is gone.
    TCatalogDatabase m_db{m_dir.filePath(QStringLiteral("Catalog.db"))};
};

} // namespace

TEST_F(DepthLogStoreTest, RowsComeBackAsPutOrderedByDepth)
{
    const TDepthLogRow deep = LogRow(QStringLiteral("B-12"), 123.25, Dir::Up, 0.98, 15, 2.5,
                                     QStringLiteral("cracked, \"dry\""));
    const TDepthLogRow shallow = LogRow(QStringLiteral("B-11"), 122.2);
    PutDepthLogRow(m_db, deep);
    PutDepthLogRow(m_db, shallow);
    const std::vector<TDepthLogRow> rows = ReadDepthLog(m_db);
    ASSERT_EQ(rows.size(), 2u);
    // Shallow was put second but comes first, since 122.2 lies above 123.25. Equality covers every
    // field, the quoted note included.
    EXPECT_EQ(rows[0], shallow);
    EXPECT_EQ(rows[1], deep);
}

TEST_F(DepthLogStoreTest, PuttingANameAgainReplacesItsRowAndARenameDropsTheOldName)
{
    PutDepthLogRow(m_db, LogRow(QStringLiteral("A"), 1.0));
    PutDepthLogRow(m_db, LogRow(QStringLiteral("A"), 2.0, Dir::Up));
    ASSERT_EQ(ReadDepthLog(m_db).size(), 1u);
    EXPECT_EQ(ReadDepthLog(m_db)[0].TopDepth, 2.0);

    // The third argument is the name being replaced, so A's row is dropped instead of staying
    // beside A2.
    PutDepthLogRow(m_db, LogRow(QStringLiteral("A2"), 2.0, Dir::Up), QStringLiteral("A"));
    const std::vector<TDepthLogRow> rows = ReadDepthLog(m_db);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].CoreName, "A2");

    RemoveDepthLogRow(m_db, QStringLiteral("A2"));
    EXPECT_TRUE(ReadDepthLog(m_db).empty());
}

TEST_F(DepthLogStoreTest, RowsThatCannotBeKeptAreRefusedAndChangeNothing)
{
    PutDepthLogRow(m_db, LogRow(QStringLiteral("KEEP"), 5.0));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<TDepthLogRow> bad = {
        LogRow(QString(), 1.0),
        LogRow(QStringLiteral("  "), 1.0),
        LogRow(QStringLiteral("N"), nan),
        LogRow(QStringLiteral("N"), 1.0, Dir::Down, std::numeric_limits<double>::infinity()),
        LogRow(QStringLiteral("N"), 1.0, Dir::Down, std::nullopt, nan),
    };
    for (const TDepthLogRow& row : bad) {
        // Each bad row is put as a rename of KEEP, so a refusal must also leave KEEP in place.
        EXPECT_THROW(PutDepthLogRow(m_db, row, QStringLiteral("KEEP")), Exception);
        ASSERT_EQ(ReadDepthLog(m_db).size(), 1u);
        EXPECT_EQ(ReadDepthLog(m_db)[0].CoreName, "KEEP");
    }
}

TEST_F(DepthLogStoreTest, NamesAreValuesNotStatements)
{
    // A name holding quotes and SQL text is stored and read back as its characters, and the table
    // is still there to read from.
    const QString hostile = QStringLiteral("x'); DROP TABLE depth_log; --");
    PutDepthLogRow(m_db, LogRow(hostile, 3.0));
    ASSERT_EQ(ReadDepthLog(m_db).size(), 1u);
    EXPECT_EQ(ReadDepthLog(m_db)[0].CoreName, hostile);
}
