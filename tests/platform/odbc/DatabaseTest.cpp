// The database classes over unixODBC with the real SQLite ODBC driver, each
// test on a database file of its own: connecting, reading records whole,
// the failures raised, what is refused before the driver manager is asked,
// the guard over SQLite connections and passwords kept out of every text.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/odbc/DBException.h"
#include "platform/odbc/Database.h"
#include "platform/odbc/Recordset.h"
#include "support/SqliteOdbc.h"
#include "support/TestEnv.h"

namespace {

namespace fs = std::filesystem;

// Drives CDatabase and CRecordset against a small SQLite file that is made anew for each test. A
// test connects through Connect, opens record sets on that connection and compares what they read;
// calls that should fail go through ErrorOf, which turns the raised exception into its text. The
// record sets depend on the connection: closing it closes them, while a failed reopen leaves it as
// it was.
class Odbc : public ::testing::Test {
protected:
    void SetUp() override
    {
        PF_REQUIRE_SQLITE_ODBC();
        m_dir = pf_test::ScratchDir("odbc");
        m_file = m_dir + "/books.db";
        // Each row has a purpose: the first a NULL note, the second a title of 300 characters, the
        // first and third letters outside ASCII.
        pf_test::RunSqlite(m_file,
            "CREATE TABLE books(id INTEGER, title TEXT, note TEXT);"
            "INSERT INTO books VALUES(1, 'Ørsted', NULL);"
            "INSERT INTO books VALUES(2, '"
                + std::string(300, 'x')
                + "', 'b');"
                  "INSERT INTO books VALUES(3, 'Über', 'c');");
    }

    void Connect(CDatabase& db, const std::string& extra = "")
    {
        // The extra text is appended as it stands, so it must be a whole key=value pair of its
        // own.
        db.OpenEx((pf_test::SqliteConnect(m_file) + extra).c_str(),
            CDatabase::useCursorLib | CDatabase::noOdbcDialog);
    }

    // The error text a call raises; empty when it raises none.
    template <class Call> static std::string ErrorOf(Call call)
    {
        // Only CDBException is turned into text; another exception type passes through and fails
        // the test. Callers that just need a failure compare the result with the empty string.
        try {
            call();
        } catch (const CDBException& e) {
            return e.m_strError.std();
        }
        return {};
    }

    std::string m_dir;
    std::string m_file;
};

TEST_F(Odbc, ReadsEveryRecordWholeWithNullAsEmpty)
{
    CDatabase db;
    Connect(db);
    ASSERT_TRUE(db.IsOpen());
    CRecordset rs(&db);
    rs.Open(CRecordset::forwardOnly, "SELECT id, title, note FROM books ORDER BY id", CRecordset::readOnly);
    EXPECT_EQ(rs.GetODBCFieldCount(), 3);
    std::vector<std::string> rows;
    // A forward-only record set stands on its first record after Open, so the loop reads before it
    // moves and an empty result would skip the body.
    while (!rs.IsEOF()) {
        CString id, title, note;
        rs.GetFieldValue("id", id);
        // The query names the column in lower case; the lookup by name has to ignore case.
        rs.GetFieldValue("TITLE", title);
        rs.GetFieldValue("note", note);
        rs.GetFieldValue("note", note); // a field read twice reads the same
        rows.push_back(id.std() + "|" + title.std() + "|" + note.std());
        rs.MoveNext();
    }
    // The NULL note reads as an empty string, which leaves nothing after the last bar of the first
    // row.
    EXPECT_EQ(rows, (std::vector<std::string>{"1|Ørsted|", "2|" + std::string(300, 'x') + "|b", "3|Über|c"}));
    // Moving on from the end raises an error instead of staying there quietly.
    EXPECT_NE(ErrorOf([&] { rs.MoveNext(); }), "");
}

TEST_F(Odbc, AStatementWithoutRowsOrColumnsIsAtItsEnd)
{
    CDatabase db;
    Connect(db);
    CRecordset none(&db);
    none.Open(CRecordset::forwardOnly, "SELECT id FROM books WHERE id > 10", CRecordset::readOnly);
    EXPECT_TRUE(none.IsEOF());
    // A query that finds no rows still has its columns, here one; the UPDATE below has none, and
    // both count as being at the end.
    EXPECT_EQ(none.GetODBCFieldCount(), 1);
    CRecordset update(&db);
    update.Open(CRecordset::forwardOnly, "UPDATE books SET note = 'n' WHERE id = 1", CRecordset::readOnly);
    EXPECT_TRUE(update.IsEOF());
    EXPECT_EQ(update.GetODBCFieldCount(), 0);
}

TEST_F(Odbc, FailuresRaiseTheDriversTextAndLeaveTheRecordSetClosed)
{
    CDatabase db;
    Connect(db);
    struct Case {
        const char* sql;
        const char* field; // read after a successful open
        const char* part;  // of the error text
    };
    // In the first three cases Open itself has to raise, so the null field name never gets to
    // GetFieldValue. The last case opens well and fails at the field lookup.
    const Case cases[] = {
        {"SELEKT nothing", nullptr, "syntax error"},
        {"SELECT * FROM missing_table", nullptr, "no such table"},
        {"SELECT 1 AS a; SELECT 2 AS b", nullptr, "only one SQL statement"},
        {"SELECT id FROM books", "no_such_field", "no field named no_such_field"},
    };
    for (const Case& c : cases) {
        CRecordset rs(&db);
        const std::string error = ErrorOf([&] {
            rs.Open(CRecordset::forwardOnly, c.sql, CRecordset::readOnly);
            CString value;
            rs.GetFieldValue(c.field, value);
        });
        EXPECT_NE(error.find(c.part), std::string::npos) << c.sql << ": " << error;
        // The record set must be closed only where Open was the call that failed.
        if (!c.field) {
            EXPECT_FALSE(rs.IsOpen()) << c.sql;
        }
    }
    CDatabase closed;
    // A record set may be built on a database that was never opened; the failure comes at Open,
    // with a text of its own.
    CRecordset rs(&closed);
    EXPECT_EQ(ErrorOf([&] { rs.Open(CRecordset::forwardOnly, "SELECT 1", CRecordset::readOnly); }),
        "the database is not open");
}

TEST_F(Odbc, ClosingTheConnectionClosesItsRecordSets)
{
    CDatabase db;
    Connect(db);
    CRecordset rs(&db);
    rs.Open(CRecordset::forwardOnly, "SELECT id FROM books", CRecordset::readOnly);
    ASSERT_FALSE(rs.IsEOF());
    // The record set outlives the connection here. It has to report its end afterwards, so that a
    // loop on IsEOF stops.
    db.Close();
    EXPECT_FALSE(db.IsOpen());
    EXPECT_FALSE(rs.IsOpen());
    EXPECT_TRUE(rs.IsEOF());
}

TEST_F(Odbc, AFailedReopenKeepsTheEarlierConnection)
{
    CDatabase db;
    Connect(db);
    // This is a second OpenEx on an object that is already connected. The query below shows that
    // the earlier connection still works, not just that IsOpen says so.
    EXPECT_NE(ErrorOf([&] { db.OpenEx("DSN=no_such_source", 0); }), "");
    ASSERT_TRUE(db.IsOpen());
    CRecordset rs(&db);
    rs.Open(CRecordset::forwardOnly, "SELECT id FROM books", CRecordset::readOnly);
    EXPECT_FALSE(rs.IsEOF());
}

TEST_F(Odbc, RefusedConnectStringsNeverReachTheDriverManager)
{
    const std::string library = m_dir + "/evil.so";
    const std::string written = m_dir + "/written";
    // The file exists, so a refusal cannot be put down to a missing library.
    pf_test::WriteFileText(library, "not a library");
    struct Case {
        std::string extra;
        std::string error;
    };
    const Case cases[] = {
        {"LoadExt=" + library, "connect string refused (key LoadExt)"},
        {"Tracefile=" + written, "connect string refused (key Tracefile)"},
        {"SaveFile=" + written, "connect string refused (key SaveFile)"},
        {"FileDSN=" + written, "connect string refused (key FileDSN)"},
    };
    // The exact text shows that the check refused the string, as a driver manager's message would
    // read differently. The file named by three of the cases must not appear either.
    for (const Case& c : cases) {
        CDatabase db;
        EXPECT_EQ(ErrorOf([&] { Connect(db, c.extra); }), c.error);
        EXPECT_FALSE(db.IsOpen());
        EXPECT_FALSE(fs::exists(written)) << c.extra;
    }
    CDatabase byPath;
    // Even the path of the real driver is refused: a driver has to be given by its registered
    // name.
    EXPECT_EQ(ErrorOf([&] { byPath.OpenEx(("DRIVER=" + pf_test::SqliteOdbcDriverPath()).c_str(), 0); }),
        "connect string refused (key DRIVER)");
    EXPECT_EQ(ErrorOf([&] { byPath.OpenEx("DRIVER=./x.so", 0); }), "connect string refused (key DRIVER)");
}

TEST_F(Odbc, SqlCannotLoadLibrariesOrOpenOtherFiles)
{
    CDatabase db;
    Connect(db);
    const std::string other = m_dir + "/other.db";
    // The first statement would load a library, the other two would create or open a second
    // database file.
    const std::string statements[] = {
        "SELECT load_extension('" + m_dir + "/x')",
        "ATTACH '" + other + "' AS y",
        "VACUUM INTO '" + other + "'",
    };
    for (const std::string& sql : statements) {
        CRecordset rs(&db);
        EXPECT_NE(ErrorOf([&] { rs.Open(CRecordset::forwardOnly, sql.c_str(), CRecordset::readOnly); }), "")
            << sql;
        // An error alone would not be enough, since the file could have been created before the
        // statement failed.
        EXPECT_FALSE(fs::exists(other)) << sql;
    }
}

TEST_F(Odbc, APasswordNeverAppearsInAnErrorText)
{
    // The first file exists, so there the unknown column is what fails. The second lies in a
    // folder that does not exist, so no database can be opened there.
    for (const std::string& file : {m_file, m_dir + "/missing/folder/x.db"}) {
        CDatabase db;
        std::string error;
        try {
            db.OpenEx(("DRIVER={SQLite3};Database=" + file + ";UID=me;PWD=secret123;NoCreat=1").c_str(), 0);
            CRecordset rs(&db);
            rs.Open(CRecordset::forwardOnly, "SELECT no_such_column FROM books", CRecordset::readOnly);
        } catch (const CDBException& e) {
            // Both texts of the exception are joined, so one search for the password covers them.
            error = e.m_strError.std() + e.what();
        }
        EXPECT_NE(error, "") << file;
        EXPECT_EQ(error.find("secret123"), std::string::npos) << error;
    }
}

} // namespace
