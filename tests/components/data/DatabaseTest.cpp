// The database components over the real SQLite ODBC driver, each test on a
// database file of its own: DataBase -> Query -> record loop -> Get Fields
// read every record in order and Done follows; failures give one message
// and the walk goes on; refused connect strings, SQL that would load a
// library or open another file, and passwords kept out of every text.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "components/data/ClockedTestSupport.h"
#include "components/data/files/Database.h"
#include "platform/odbc/Recordset.h"
#include "support/SqliteOdbc.h"

namespace pf_data_test {
namespace {

namespace fs = std::filesystem;

// The chain of the four components with their sources, and a log of the
// field texts (at Get Fields' trigger) and of Done, in order.
struct Chain {
    CInstDataBase* database;
    CInstQuery* query;
    CInstRecordLoop* loop;
    CInstGetFields* fields;
    ValueSource* connect;
    ValueSource* open;
    ValueSource* sql;
    ValueSource* run;
    ValueSource* name;
    TriggerProbe* opened;
    TriggerProbe* done;
};

// Fixture that gives each test a fresh notes.db with three rows and a log shared by every chain
// the test builds. A test that builds several chains or runs in a loop must clear m_log between
// cases, or earlier entries show up in later comparisons.
class Database : public ClockedTestBuilders {
protected:
    void SetUp() override
    {
        ClockedTestBuilders::SetUp();
        PF_REQUIRE_SQLITE_ODBC();
        m_dir = pf_test::ScratchDir("database");
        m_file = m_dir + "/notes.db";
        // The rows cover three kinds of value: NULL, which is expected to read as empty text, a
        // text of 300 characters that must arrive uncut, and one with characters outside ASCII.
        // Tests pick rows by these ids, so 1 to 3 must keep their values.
        pf_test::RunSqlite(m_file,
            "CREATE TABLE notes(id INTEGER, value TEXT);"
            "INSERT INTO notes VALUES(1, NULL);"
            "INSERT INTO notes VALUES(2, '"
                + std::string(300, 'x')
                + "');"
                  "INSERT INTO notes VALUES(3, 'Grüße');");
    }

    // Wires output 0 of each component to input 0 of the next and sets the connect string to
    // m_file and the field name to "value". Nothing is opened here: a test must fire open before
    // run.
    Chain NewChain()
    {
        Chain chain{};
        chain.database = Add<CInstDataBase>(351);
        chain.query = Add<CInstQuery>(352);
        chain.loop = Add<CInstRecordLoop>(354);
        chain.fields = Add<CInstGetFields>(353);
        chain.connect = SourceInto(chain.database, 0, String);
        chain.open = SourceInto(chain.database, 1, Trigger);
        chain.sql = SourceInto(chain.query, 1, String);
        chain.run = SourceInto(chain.query, 2, Trigger);
        chain.name = SourceInto(chain.fields, 1, String);
        chain.opened = ProbeOn(chain.database, 1);
        Wire(chain.database, 0, chain.query, 0);
        Wire(chain.query, 0, chain.loop, 0);
        Wire(chain.loop, 0, chain.fields, 0);
        ActionProbe* text = NewActionProbe();
        Wire(chain.fields, 1, text, 0);
        // The fields pointer is captured by value because chain is a local that is returned by
        // value; a reference to it would dangle once NewChain ends. The text is read inside the
        // trigger, while the loop still stands on that record, and with a new stamp for each read.
        text->m_action = [this, fields = chain.fields] {
            m_log.push_back("text " + fields->R2L_GetString(NextStamp(), 1, 0).std());
        };
        ActionProbe* done = NewActionProbe();
        Wire(chain.query, 1, done, 0);
        done->m_action = [this] { m_log.push_back("done"); };
        // The same probe serves two checks: its action puts "done" into the log in order with the
        // texts, and its m_triggers keep the stamps.
        chain.done = done;
        chain.connect->m_string = pf_test::SqliteConnect(m_file).c_str();
        chain.name->m_string = "value";
        return chain;
    }

    // Opens the connection and runs the SQL, each through its trigger.
    void OpenAndRun(const Chain& chain, const std::string& sql)
    {
        chain.open->Fire(NextStamp());
        chain.sql->m_string = sql.c_str();
        chain.run->Fire(NextStamp());
    }

    int NextStamp() { return m_top->NextCallId(); }

    std::string m_dir;
    std::string m_file;
    std::vector<std::string> m_log;
};

TEST_F(Database, TheChainReadsEveryRecordInOrderThenDone)
{
    Chain chain = NewChain();
    EXPECT_FALSE(chain.database->R2L_GetBoolean(NextStamp(), 1));
    // This stamp is taken before the one that opens the connection, yet is used for the run
    // afterwards, so the query has to work with a stamp older than the open.
    const int runStamp = NextStamp();
    chain.open->Fire(NextStamp());
    ASSERT_TRUE(chain.database->R2L_GetBoolean(NextStamp(), 1));
    // The open state is read from output 1; output 0 answers false even while the connection is
    // open.
    EXPECT_FALSE(chain.database->R2L_GetBoolean(NextStamp(), 0));
    EXPECT_EQ(chain.opened->m_triggers.size(), 1u);
    chain.sql->m_string = "SELECT value FROM notes ORDER BY id";
    chain.run->Fire(runStamp);
    EXPECT_EQ(
        m_log, (std::vector<std::string>{"text ", "text " + std::string(300, 'x'), "text Grüße", "done"}));
    ASSERT_EQ(chain.done->m_triggers.size(), 1u);
    // Done carries a stamp newer than the run that caused it, not the run's own stamp.
    EXPECT_GT(chain.done->m_triggers[0].stamp, runStamp);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(Database, NoRowsPushNothingOnAndDoneStillComes)
{
    Chain chain = NewChain();
    // The ids go from 1 to 3, so this valid query gives an empty record set.
    OpenAndRun(chain, "SELECT value FROM notes WHERE id > 10");
    EXPECT_EQ(m_log, std::vector<std::string>{"done"});
    EXPECT_TRUE(Messages().empty());
}

TEST_F(Database, ARecordSetPushedTwiceWithOneStampIsHandledOnce)
{
    Chain chain = NewChain();
    chain.open->Fire(NextStamp());
    ValueSource* pusher = NewSource(RecordSet);
    Wire(pusher, 0, chain.loop, 0);
    ValueSource* direct = NewSource(RecordSet);
    Wire(direct, 0, chain.fields, 0);
    // The test owns this record set and opens it on the chain's connection itself, so Query takes
    // no part and no "done" is logged. Being declared after the chain is built and opened, it can
    // use the live connection.
    CRecordset recordSet(chain.database->R2L_GetDataBase(NextStamp(), 0));
    recordSet.Open(CRecordset::forwardOnly, "SELECT value FROM notes WHERE id = 3", CRecordset::readOnly);

    const int stamp = NextStamp();
    direct->m_outputs[0]->SendRecordSet(stamp, &recordSet);
    // Same stamp and same record set as the line before: the log must still hold one text, since
    // Get Fields handles a stamp once.
    direct->m_outputs[0]->SendRecordSet(stamp, &recordSet);
    EXPECT_EQ(m_log, std::vector<std::string>{"text Grüße"});

    // The loop stepped through it once; the same record set opened again
    // and pushed with that stamp is not stepped.
    pusher->m_outputs[0]->SendRecordSet(stamp + 1, &recordSet);
    // The loop has walked past the single row, so the record set is at its end. That makes the
    // next check meaningful: after the reopening it stands on the row again, and it stays there if
    // the loop ignores the repeated stamp.
    EXPECT_TRUE(recordSet.IsEOF());
    recordSet.Open(CRecordset::forwardOnly, "SELECT value FROM notes WHERE id = 3", CRecordset::readOnly);
    pusher->m_outputs[0]->SendRecordSet(stamp + 1, &recordSet);
    EXPECT_FALSE(recordSet.IsEOF());
    // One text comes from the direct push and one from the loop's first push; the repeated pushes
    // add none.
    EXPECT_EQ(m_log, (std::vector<std::string>{"text Grüße", "text Grüße"}));
}

TEST_F(Database, AFailureGivesOneMessageClosesTheRecordSetAndTheWalkGoesOn)
{
    struct Case {
        const char* sql;
        const char* field;
        const char* message; // its start
        std::vector<std::string> log;
    };
    // The first two cases fail in the query itself, so neither text nor Done follows. The third
    // opens a record set of three rows and fails at the field name: one message for all three
    // rows, no text, and Done still comes.
    const Case cases[] = {
        {"SELEKT value FROM notes", "value", "Database error: [SQLite]near \"SELEKT\": syntax error", {}},
        {"SELECT value FROM notes; SELECT 1", "value", "Database error: [SQLite]only one SQL statement", {}},
        {"SELECT value FROM notes", "missing", "Database error: the record set has no field named missing",
            {"done"}},
    };
    for (const Case& c : cases) {
        pf::MessageService::Instance().ClearRecord();
        m_log.clear();
        Chain chain = NewChain();
        chain.name->m_string = c.field;
        OpenAndRun(chain, c.sql);
        const std::vector<std::string> messages = Messages();
        ASSERT_EQ(messages.size(), 1u) << c.sql;
        // rfind with position 0 can match at the start alone, so this is a test for a prefix; the
        // rest of the driver's text is left open.
        EXPECT_EQ(messages[0].rfind(c.message, 0), 0u) << messages[0];
        EXPECT_EQ(m_log, c.log) << c.sql;
        // The next run works: nothing was left half done.
        pf::MessageService::Instance().ClearRecord();
        m_log.clear();
        // The same chain runs again without a new open, so this also shows that the failure left
        // the connection usable. Row 2 is asked for by its id and the integer arrives as the text
        // "2".
        chain.name->m_string = "id";
        chain.sql->m_string = "SELECT id FROM notes WHERE id = 2";
        chain.run->Fire(NextStamp());
        EXPECT_EQ(m_log, (std::vector<std::string>{"text 2", "done"})) << c.sql;
        EXPECT_TRUE(Messages().empty());
    }
}

TEST_F(Database, AQueryWithoutAnOpenConnection)
{
    // A query with nothing linked to its database input stays silent, while one linked to a
    // database that was never opened, as below, gives a message. Neither reaches Done.
    auto* lone = Add<CInstQuery>(352);
    ValueSource* run = SourceInto(lone, 2, Trigger);
    TriggerProbe* loneDone = ProbeOn(lone, 1);
    run->Fire(NextStamp());
    EXPECT_TRUE(loneDone->m_triggers.empty());
    EXPECT_TRUE(Messages().empty());

    Chain chain = NewChain();
    chain.sql->m_string = "SELECT 1";
    chain.run->Fire(NextStamp());
    EXPECT_EQ(Messages(), std::vector<std::string>{"Database error: the database is not open"});
    EXPECT_TRUE(m_log.empty());
}

TEST_F(Database, AFailedOpenShowsTheErrorAndStaysSilent)
{
    // This path is not created by the test, so finding a file there after an open would mean that
    // the connect string had caused a write.
    const std::string written = m_dir + "/written";
    const std::string library = m_dir + "/evil.so";
    // The file exists, so the refusal expected below can't come from a missing library.
    pf_test::WriteFileText(library, "not a library");
    struct Case {
        std::string connect;
        std::string message;
    };
    // The first string passes the key check and fails in the driver manager; the others are
    // refused before that, with the offending key named in the message. DRIVER is refused for its
    // value here, a path, as {SQLite3} in the next cases gets past it.
    const Case cases[] = {
        {"DSN=no_such_source",
            "Database error: [unixODBC][Driver Manager]Data source name not found and no default driver "
            "specified"},
        {"DRIVER=./x.so;Database=" + m_file, "Database error: connect string refused (key DRIVER)"},
        {"DRIVER={SQLite3};LoadExt=" + library, "Database error: connect string refused (key LoadExt)"},
        {"DRIVER={SQLite3};Tracefile=" + written, "Database error: connect string refused (key Tracefile)"},
        {"DRIVER={SQLite3};SaveFile=" + written, "Database error: connect string refused (key SaveFile)"},
        {"FileDSN=" + written, "Database error: connect string refused (key FileDSN)"},
    };
    for (const Case& c : cases) {
        pf::MessageService::Instance().ClearRecord();
        Chain chain = NewChain();
        chain.connect->m_string = c.connect.c_str();
        chain.open->Fire(NextStamp());
        EXPECT_EQ(Messages(), std::vector<std::string>{c.message});
        EXPECT_TRUE(chain.opened->m_triggers.empty()) << c.connect;
        EXPECT_FALSE(chain.database->R2L_GetBoolean(NextStamp(), 1)) << c.connect;
        EXPECT_FALSE(fs::exists(written)) << c.connect;
    }
}

TEST_F(Database, AnotherOpenReconnectsAndAFailedOneKeepsTheConnection)
{
    const std::string other = m_dir + "/other.db";
    // Both files have a notes table, so the same SQL shows by its result which file is connected:
    // 'other' can come from this one alone.
    pf_test::RunSqlite(
        other, "CREATE TABLE notes(id INTEGER, value TEXT); INSERT INTO notes VALUES(7, 'other');");
    Chain chain = NewChain();
    OpenAndRun(chain, "SELECT value FROM notes WHERE id = 3");
    chain.connect->m_string = pf_test::SqliteConnect(other).c_str();
    chain.open->Fire(NextStamp());
    chain.sql->m_string = "SELECT value FROM notes";
    chain.run->Fire(NextStamp());
    chain.connect->m_string = "DSN=no_such_source";
    chain.open->Fire(NextStamp());
    // The SQL is unchanged and the last open failed, so a second "text other" proves that the
    // earlier connection is still in use.
    chain.run->Fire(NextStamp());
    EXPECT_EQ(
        m_log, (std::vector<std::string>{"text Grüße", "done", "text other", "done", "text other", "done"}));
    // Three opens were fired and two succeeded; the failed one adds a message but no trigger.
    EXPECT_EQ(chain.opened->m_triggers.size(), 2u);
    EXPECT_TRUE(chain.database->R2L_GetBoolean(NextStamp(), 1));
    EXPECT_EQ(Messages().size(), 1u);
}

TEST_F(Database, SqlCannotLoadALibraryOrOpenAnotherFile)
{
    const std::string other = m_dir + "/other.db";
    const std::string statements[] = {
        "SELECT load_extension('" + m_dir + "/x')",
        "ATTACH '" + other + "' AS y",
        "VACUUM INTO '" + other + "'",
    };
    // One connection serves all three statements, so each refusal must also leave it able to
    // answer the next.
    Chain chain = NewChain();
    chain.open->Fire(NextStamp());
    for (const std::string& sql : statements) {
        pf::MessageService::Instance().ClearRecord();
        chain.sql->m_string = sql.c_str();
        chain.run->Fire(NextStamp());
        const std::vector<std::string> messages = Messages();
        ASSERT_EQ(messages.size(), 1u) << sql;
        EXPECT_EQ(messages[0].rfind("Database error: [SQLite]", 0), 0u) << messages[0];
        // The fragment fits both "authorized" and "authorization", so the exact wording of the
        // refusal may differ between statements.
        EXPECT_NE(messages[0].find("authoriz"), std::string::npos) << messages[0];
        EXPECT_FALSE(fs::exists(other)) << sql;
    }
    EXPECT_TRUE(m_log.empty());
}

TEST_F(Database, APasswordAppearsInNoMessageOrStderrLine)
{
    // Messages have to be echoed for the stderr checks below to have any text to look at.
    pf::MessageService::Instance().SetEchoToStderr(true);
    for (const std::string& file : {m_file, m_dir + "/missing/folder/x.db"}) {
        pf::MessageService::Instance().ClearRecord();
        Chain chain = NewChain();
        chain.connect->m_string
            = ("DRIVER={SQLite3};Database=" + file + ";UID=me;PWD=secret123;NoCreat=1").c_str();
        // Capturing starts before the open and ends before the first ASSERT, which would leave the
        // test early and with the capture still running.
        testing::internal::CaptureStderr();
        OpenAndRun(chain, "SELECT no_such_column FROM notes");
        const std::string stderrText = testing::internal::GetCapturedStderr();
        // The good path fails at the query, the bad one at the open.
        const std::vector<std::string> messages = Messages();
        // Without a message the loop below would check nothing and pass; the check for a non-empty
        // stderr text has the same purpose.
        ASSERT_FALSE(messages.empty()) << file;
        for (const std::string& message : messages)
            EXPECT_EQ(message.find("secret123"), std::string::npos) << message;
        EXPECT_NE(stderrText, "");
        EXPECT_EQ(stderrText.find("secret123"), std::string::npos) << stderrText;
    }
}

TEST_F(Database, AfterALoadTheClosedStateIsAnnounced)
{
    auto* database = Add<CInstDataBase>(351);
    TriggerProbe* opened = ProbeOn(database, 1);
    const int before = NextStamp();
    // No open was fired, yet output 1 triggers once with a new stamp, so that whatever is linked
    // there reads the closed state, false.
    database->OnAfterLoad();
    ASSERT_EQ(opened->m_triggers.size(), 1u);
    EXPECT_GT(opened->m_triggers[0].stamp, before);
    EXPECT_FALSE(database->R2L_GetBoolean(NextStamp(), 1));
}

} // namespace
} // namespace pf_data_test
